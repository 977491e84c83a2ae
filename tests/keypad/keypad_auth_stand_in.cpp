// The keypad's authentication as the wire protocol has it, for the engine's tests only: the
// program's own is built beside the platforms' HMAC. It takes its HMAC from the caller.
#include <phone_web/keypad_auth.h>

#include <nlohmann/json.hpp>
#include <string>

namespace phone_web {

namespace {

using Json = nlohmann::json;

// A character's position is its 6-bit value, so both directions below depend on this order.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Bits collect in buffer and leave six at a time from the top; old bits above held are masked
// away. The byte 'f' (0x66) gives 25, 'Z', with two bits over, and these are filled with zeros to
// 32, 'g': "Zg". No '=' padding is added.
std::string base64url(std::string_view bytes) {
    std::string text;
    unsigned buffer = 0;
    int held = 0;
    for (char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += alphabet[(buffer >> held) & 0x3F];
        }
    }
    if (held > 0) {
        text += alphabet[(buffer << (6 - held)) & 0x3F];
    }
    return text;
}

// The reverse of base64url, without checks: the text must consist of characters from the alphabet.
// Bits that fill no byte at the end are dropped, so 22 characters, 132 bits, give 16 bytes.
std::string fromBase64url(std::string_view text) {
    std::string bytes;
    unsigned buffer = 0;
    int held = 0;
    for (char c : text) {
        buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((buffer >> held) & 0xFF);
        }
    }
    return bytes;
}

// Differences are gathered over the whole length instead of stopping at the first, so the loop
// does the same work wherever the texts differ. Only a difference in length returns early.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

std::string macText(const HmacSha256& hmac, const std::string& key, const std::string& message) {
    const std::array<std::uint8_t, 32> mac = hmac(key, message);
    return base64url(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

} // namespace

// The HMAC key is the decoded bytes of the secret, not its text, whereas the challenge is kept as
// text, because that text goes into each MAC.
KeypadAuth::KeypadAuth(const WebSecret& secret, HmacSha256 hmac,
                       std::array<std::uint8_t, 32> challenge)
    : key_(fromBase64url(secret.text())), hmac_(std::move(hmac)),
      challenge_(base64url(
          std::string_view(reinterpret_cast<const char*>(challenge.data()), challenge.size()))) {}

std::string KeypadAuth::challengeMessage() const {
    return Json{{"challenge", challenge_}}.dump();
}

bool KeypadAuth::acceptProof(std::string_view message) {
    if (proven_ || message.size() > maxSealedBytes) {
        return false;
    }
    // With exceptions turned off, malformed JSON yields a discarded value, which is_object()
    // refuses below.
    Json object = Json::parse(message, nullptr, false);
    if (!object.is_object() || object.size() != 1 || !object.contains("proof") ||
        !object["proof"].is_string()) {
        return false;
    }
    // The label at the head of the MAC's message differs for proof, page and phone, so a MAC made
    // for one purpose does not match another.
    proven_ = sameText(object["proof"].get<std::string>(),
                       macText(hmac_, key_, "deskcar-keypad proof\n" + challenge_));
    return proven_;
}

bool KeypadAuth::proven() const {
    return proven_;
}

std::optional<std::string> KeypadAuth::open(std::string_view message) {
    if (!proven_ || message.size() > maxSealedBytes) {
        return std::nullopt;
    }
    Json object = Json::parse(message, nullptr, false);
    // is_number_unsigned() turns away negative and fractional numbers before n is read as an
    // unsigned value.
    if (!object.is_object() || object.size() != 3 || !object.contains("n") ||
        !object["n"].is_number_unsigned() || !object.contains("msg") ||
        !object["msg"].is_string() || !object.contains("mac") || !object["mac"].is_string()) {
        return std::nullopt;
    }
    const std::uint64_t n = object["n"].get<std::uint64_t>();
    std::string inner = object["msg"].get<std::string>();
    // Only the number right after the last accepted one passes, which refuses replays and gaps
    // alike; for a wrong number no MAC is computed.
    if (n != received_ + 1 || !sameText(object["mac"].get<std::string>(),
                                        macText(hmac_, key_,
                                                "deskcar-keypad page\n" + challenge_ + "\n" +
                                                    std::to_string(n) + "\n" + inner))) {
        return std::nullopt;
    }
    // The counter moves only once the MAC has matched. Moved earlier, a forged message would use
    // up the number of the real one.
    received_ = n;
    return inner;
}

// Numbers start at 1 and count apart from those of open(). The text must be valid UTF-8, as dump()
// throws on other bytes.
std::string KeypadAuth::seal(std::string_view inner) {
    ++sent_;
    const std::string text(inner);
    return Json{{"n", sent_},
                {"msg", text},
                {"mac", macText(hmac_, key_,
                                "deskcar-keypad phone\n" + challenge_ + "\n" +
                                    std::to_string(sent_) + "\n" + text)}}
        .dump();
}

} // namespace phone_web
