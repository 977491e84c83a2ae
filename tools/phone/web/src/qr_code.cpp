/*
 * Wraps libqrencode's result in a square grid of modules, stored row by row, and draws it in two
 * ways. encode() copies the modules out and lets the library's object be freed; terminalText() and
 * image() then only read the copy, each adding the light margin that the grid itself lacks.
 */
#include <phone_web/qr_code.h>
#include <qrencode.h>

#include <memory>

namespace phone_web {

std::optional<QrCode> QrCode::encode(std::string_view text) {
    std::string zeroEnded(text);
    // Version 0 lets the library choose the smallest size that fits; the text ends at its first
    // zero byte.
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(zeroEnded.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    QrCode out;
    out.size_ = code->width;
    out.modules_.resize(static_cast<std::size_t>(code->width * code->width));
    for (std::size_t i = 0; i < out.modules_.size(); ++i) {
        // Bit 0 of each byte is the module's colour; the others say what it belongs to.
        out.modules_[i] = code->data[i] & 1;
    }
    return out;
}

std::string QrCode::terminalText(int quiet) const {
    auto darkAt = [this, quiet](int x, int y) {
        x -= quiet;
        y -= quiet;
        return x >= 0 && y >= 0 && x < size_ && y < size_ && dark(x, y);
    };
    const int side = size_ + 2 * quiet;
    std::string out;
    // Two rows a line: 21 modules and a margin of 2 make 25 rows, thus 13 lines, the last one's
    // lower half light.
    for (int y = 0; y < side; y += 2) {
        // Black on white, set on every line, since some terminals reset colours at a line end.
        out += "\x1b[30;107m";
        for (int x = 0; x < side; ++x) {
            bool top = darkAt(x, y);
            bool bottom = darkAt(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += "\x1b[0m\n";
    }
    return out;
}

QImage QrCode::image(int scale) const {
    constexpr int quiet = 4;
    // 21 modules at scale 5 make (21 + 8) * 5 = 145 pixels a side.
    const int side = (size_ + 2 * quiet) * scale;
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < size_; ++y) {
        for (int x = 0; x < size_; ++x) {
            if (!dark(x, y)) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    picture.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy,
                                     qRgb(0, 0, 0));
                }
            }
        }
    }
    return picture;
}

} // namespace phone_web
