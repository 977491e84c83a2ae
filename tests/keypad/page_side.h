#pragma once

// The page's side of the keypad's wire protocol, written apart from the server's so that the
// two check each other: the proof of the secret, and sealing and opening messages. HMAC from
// OpenSSL's libcrypto.
#include <phone_web/keypad_crypto.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phone_web::testing {

// HMAC-SHA256 from libcrypto, as a platform would give it.
HmacSha256 libcryptoHmac();
std::string base64url(std::string_view bytes);

class PageSide {
public:
    // `secret`: the address's fragment, base64url.
    explicit PageSide(std::string secret);

    // The answer to the server's {"challenge":"..."}; nothing when that is not one.
    std::optional<std::string> proof(std::string_view challengeMessage);
    // An inner text sealed with the next counter.
    std::string seal(std::string_view inner);
    // A sealed message from the server: its inner text, when its MAC and counter hold.
    std::optional<std::string> open(std::string_view message);

    std::uint64_t sent() const { return sent_; }

private:
    std::string mac(const std::string& text) const;

    std::string key_;
    std::string challenge_;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
};

} // namespace phone_web::testing
