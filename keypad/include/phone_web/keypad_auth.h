#pragma once

#include <phone_web/keypad_crypto.h>
#include <phone_web/web_secret.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phone_web {
class KeypadAuth {
public:
    static constexpr std::size_t maxSealedBytes = 256;
    static constexpr std::int64_t proofTimeoutUs = 5'000'000;
    // One per WebSocket connection, with 32 fresh random bytes for its challenge.
    KeypadAuth(const WebSecret& secret, HmacSha256 hmac, std::array<std::uint8_t, 32> challenge);
    std::string challengeMessage() const;       // {"challenge":"..."}
    bool acceptProof(std::string_view message); // the first message; true once proven
    bool proven() const;
    // A sealed page message -> its inner text; nothing when refused (bad MAC, wrong counter,
    // not sealed, before the proof).
    std::optional<std::string> open(std::string_view message);
    // An inner text -> the sealed message to send to the page.
    std::string seal(std::string_view inner);

private:
    std::string key_;
    HmacSha256 hmac_;
    std::string challenge_; // its base64url text
    bool proven_ = false;
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;
};
} // namespace phone_web
