/*
 * Proves that the page holds the shared secret and then seals the messages of both directions. The
 * page answers the challenge with an HMAC over it; once acceptProof() has taken that, open()
 * checks the page's messages and seal() makes the phone's. Each MAC covers a label for its
 * direction, the challenge and a counter, so a message cannot be used again, turned round or
 * carried into a session with another challenge.
 */
#include <phone_web/base64url.h>
#include <phone_web/keypad_auth.h>

#include <nlohmann/json.hpp>

namespace phone_web {

namespace {

using Json = nlohmann::json;

// A view, not a copy: it must be used before the array it was made from goes away.
std::string_view asText(const std::array<std::uint8_t, 32>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Takes as long wherever the texts differ, so that the time of a refusal does not tell an
// attacker how much of a forged MAC was right.
bool equalInConstantTime(std::string_view a, std::string_view b) {
    // The length gives nothing away: a MAC of 32 bytes is 43 characters of base64url.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// The JSON object `message` holds, if it is one within the bound; discarded otherwise.
Json objectOf(std::string_view message) {
    // The size is checked before parsing, so an oversized message costs no parse. Malformed JSON
    // does not throw but comes back discarded, which fails the callers' is_object() check like
    // everything else.
    if (message.size() > KeypadAuth::maxSealedBytes) {
        return Json::value_t::discarded;
    }
    Json document = Json::parse(message, nullptr, false);
    return document.is_object() ? document : Json(Json::value_t::discarded);
}

} // namespace

KeypadAuth::KeypadAuth(const WebSecret& secret, HmacSha256 hmac,
                       std::array<std::uint8_t, 32> challenge)
    : key_(secret.bytes()), hmac_(std::move(hmac)), challenge_(base64urlEncode(asText(challenge))) {
}

std::string KeypadAuth::challengeMessage() const {
    // base64url has no character that JSON would escape, so the text goes in as it is.
    return R"({"challenge":")" + challenge_ + "\"}";
}

bool KeypadAuth::acceptProof(std::string_view message) {
    if (state_ != State::AwaitingProof) {
        return false;
    }
    // One try only: the state is Failed before anything is read, so every refusal below leaves it
    // there.
    state_ = State::Failed;
    Json object = objectOf(message);
    if (!object.is_object() || object.size() != 1) {
        return false;
    }
    auto proof = object.find("proof");
    if (proof == object.end() || !proof->is_string()) {
        return false;
    }
    std::string expected =
        base64urlEncode(asText(hmac_(key_, std::string(proofLabel) + challenge_)));
    if (!equalInConstantTime(proof->get_ref<const std::string&>(), expected)) {
        return false;
    }
    state_ = State::Proven;
    return true;
}

bool KeypadAuth::acceptProof(std::string_view message, std::int64_t sinceChallengeUs) {
    if (sinceChallengeUs >= proofTimeoutUs) {
        // Only a proof still awaited fails by being late; a session already proven stays so.
        if (state_ == State::AwaitingProof) {
            state_ = State::Failed;
        }
        return false;
    }
    return acceptProof(message);
}

std::optional<std::string> KeypadAuth::open(std::string_view message) {
    if (state_ != State::Proven) {
        return std::nullopt;
    }
    Json object = objectOf(message);
    if (!object.is_object() || object.size() != 3) {
        return std::nullopt;
    }
    auto n = object.find("n");
    auto msg = object.find("msg");
    auto mac = object.find("mac");
    if (n == object.end() || msg == object.end() || mac == object.end() ||
        !n->is_number_unsigned() || !msg->is_string() || !mac->is_string()) {
        return std::nullopt;
    }
    const std::uint64_t counter = n->get<std::uint64_t>();
    // Exactly the next number: after 5 only 6 is taken, so a repeated, skipped or reordered
    // message is refused.
    if (counter != received_ + 1) {
        return std::nullopt;
    }
    std::string inner = msg->get<std::string>();
    if (!equalInConstantTime(mac->get_ref<const std::string&>(),
                             macText(pageLabel, counter, inner))) {
        return std::nullopt;
    }
    // Moved on only once the MAC is right, so that a forged message cannot use up the number of a
    // real one.
    received_ = counter;
    return inner;
}

std::string KeypadAuth::seal(std::string_view inner) {
    // The MAC is over the text the page will read out of the JSON string, so a byte that is
    // not UTF-8 is replaced before it is sealed, not after.
    const std::string carried =
        Json(std::string(inner)).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Read back as the page will read it: a byte 0xFF has become U+FFFD by now, and the MAC must
    // cover that.
    const std::string text = Json::parse(carried).get<std::string>();
    const std::uint64_t counter = ++sent_;
    return R"({"n":)" + std::to_string(counter) + R"(,"msg":)" + carried + R"(,"mac":")" +
           macText(phoneLabel, counter, text) + "\"}";
}

std::string KeypadAuth::macText(std::string_view label, std::uint64_t counter,
                                std::string_view inner) const {
    std::string message;
    // 24 leaves room for the two line ends and the 20 digits a 64-bit counter can have.
    message.reserve(label.size() + challenge_.size() + 24 + inner.size());
    // The counter is all digits, so the line end after it marks where inner begins, whatever line
    // ends inner holds itself.
    message.append(label).append(challenge_).append("\n").append(std::to_string(counter));
    message.append("\n").append(inner);
    return base64urlEncode(asText(hmac_(key_, message)));
}

} // namespace phone_web
