#pragma once

#include <phone_web/keypad_crypto.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phone_web {

// The secret the keypad page's address carries in its fragment, which browsers never send:
// 128 bits from the system's random source. It is made afresh for each run and lives only in
// memory: it is shown in the QR code and the address the user needs, and written nowhere else.
// On the network only proofs and MACs made with it travel (KeypadAuth).
class WebSecret {
public:
    static constexpr std::size_t byteCount = 16;
    // Base64url without padding.
    static constexpr std::size_t textLength = 22;

    // Nothing when the random source fails.
    static std::optional<WebSecret> generate(const RandomBytes& random);
    // The secret whose text this is; nothing unless it is 16 bytes in base64url.
    static std::optional<WebSecret> fromText(std::string_view text);

    // The 16 raw bytes: the HMAC key.
    const std::string& bytes() const { return bytes_; }
    // The bytes in base64url, as the address's fragment carries them.
    const std::string& text() const { return text_; }

private:
    explicit WebSecret(std::string bytes);

    std::string bytes_;
    std::string text_;
};

} // namespace phone_web
