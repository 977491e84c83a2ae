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

// What keeps the keypad's secret off the network, one per WebSocket connection. The server
// sends a fresh random challenge C; the page's first message proves that it holds the secret K
// ({"proof":b64u(HMAC(K, "deskcar-keypad proof\n" + C))}); every later message either way is
// sealed: {"n":N,"msg":"<inner JSON>","mac":b64u(HMAC(K, LABEL + C + "\n" + N + "\n" + inner))},
// N counting 1, 2, ... in each direction and LABEL naming the direction. A sniffer sees C, the
// proof and the MACs, none of which gives K; a captured frame is refused on any other
// connection (another C), at any other place in this one (another N) and the other way round
// (another LABEL).
class KeypadAuth {
public:
    // The sealed form around the largest inner text KeypadProtocol takes, with room to spare.
    static constexpr std::size_t maxSealedBytes = 256;
    // A page answers the challenge at once; a connection that has not proven itself by then is
    // closed.
    static constexpr std::int64_t proofTimeoutUs = 5'000'000;

    static constexpr std::string_view proofLabel = "deskcar-keypad proof\n";
    static constexpr std::string_view pageLabel = "deskcar-keypad page\n";
    static constexpr std::string_view phoneLabel = "deskcar-keypad phone\n";

    // One per WebSocket connection, with 32 fresh random bytes for its challenge.
    KeypadAuth(const WebSecret& secret, HmacSha256 hmac, std::array<std::uint8_t, 32> challenge);

    std::string challengeMessage() const; // {"challenge":"..."}
    // The first message; true once proven. Only the first answer counts: after a wrong one,
    // or once proven, nothing more is taken as a proof.
    bool acceptProof(std::string_view message);
    // The same, refusing a proof that came proofTimeoutUs or later after the challenge.
    bool acceptProof(std::string_view message, std::int64_t sinceChallengeUs);
    bool proven() const { return state_ == State::Proven; }
    // A sealed page message -> its inner text; nothing when refused (bad MAC, wrong counter,
    // not sealed, before the proof). A refused message does not move the counter, so that
    // nothing injected can put the page's own messages out of step.
    std::optional<std::string> open(std::string_view message);
    // An inner text -> the sealed message to send to the page.
    std::string seal(std::string_view inner);

private:
    enum class State { AwaitingProof, Proven, Failed };

    std::string macText(std::string_view label, std::uint64_t counter,
                        std::string_view inner) const;

    std::string key_;
    HmacSha256 hmac_;
    std::string challenge_;
    State state_ = State::AwaitingProof;
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;
};

} // namespace phone_web
