#pragma once

// The page's side of the keypad's wire protocol, written apart from the server's so that the
// two check each other: the proof of the secret, and sealing and opening messages, with the
// host's HMAC.
#include <phone_web/keypad_crypto.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phone_web::testing {

// The host's HMAC-SHA256, as a shell gives it to the server.
HmacSha256 hostHmac();
// The host's SHA-1, for the handshake.
Sha1 hostSha1();

// A frame as a browser sends it: masked unless told otherwise, with the head's first byte
// (FIN, reserved bits, opcode) as given.
std::string clientFrame(std::uint8_t first, std::string_view payload, bool masked = true);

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
