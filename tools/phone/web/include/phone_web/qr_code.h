#pragma once

#include <QImage>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phone_web {

// A QR code (error correction level M, for a screen photographed at an angle), made by
// libqrencode, drawn as a picture for the window or as text for a terminal.
class QrCode {
public:
    // Nothing when the text does not fit a QR code.
    static std::optional<QrCode> encode(std::string_view text);

    int size() const { return size_; }
    bool dark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)]; }

    // Two modules a character cell (upper and lower half blocks), black on white whatever
    // the terminal's colours, with a quiet zone of `quiet` modules.
    std::string terminalText(int quiet = 2) const;
    // `scale` pixels a module, with a quiet zone of four modules.
    QImage image(int scale) const;

private:
    int size_ = 0;
    std::vector<bool> modules_;
};

} // namespace phone_web
