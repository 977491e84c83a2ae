#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace smartphone {

// A QR code's modules (error correction level M, for a screen photographed at an angle), made
// by libqrencode.
class QrCode {
public:
    // The light border a reader needs around the code, in modules.
    static constexpr int quietZone = 4;

    // Nothing when the text does not fit a QR code.
    static std::optional<QrCode> encode(std::string_view text);

    // Modules a side, without the quiet zone.
    int size() const { return size_; }
    bool dark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)]; }

private:
    int size_ = 0;
    std::vector<bool> modules_;
};

} // namespace smartphone
