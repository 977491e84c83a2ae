#include <qrencode.h>
#include <smartphone/qr_code.h>

#include <memory>
#include <string>

namespace smartphone {

std::optional<QrCode> QrCode::encode(std::string_view text) {
    const std::string zeroEnded(text);
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString8bit(zeroEnded.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code)
        return std::nullopt;
    QrCode out;
    out.size_ = code->width;
    out.modules_.resize(static_cast<std::size_t>(code->width) * code->width);
    // Bit 0 of each byte is the module's colour; the others say what the module belongs to.
    for (std::size_t i = 0; i < out.modules_.size(); ++i)
        out.modules_[i] = code->data[i] & 1;
    return out;
}

} // namespace smartphone
