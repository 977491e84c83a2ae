/*
 * Plays the page towards the keypad's server without a browser: it answers the challenge, then
 * seals outgoing texts and opens incoming ones, each with an HMAC-SHA256. proof() has to come
 * first, as the challenge it stores goes into the MACs of seal() and open(). Each direction has
 * its own label and counter, so a message replayed or sent back to its sender does not pass.
 */
#include "page_side.h"

#include <toolkit/crypto.h>

#include <phone_web/base64url.h>

#include <nlohmann/json.hpp>

namespace phone_web::testing {

namespace {

using Json = nlohmann::json;

} // namespace

HmacSha256 hostHmac() {
    return [](std::string_view key, std::string_view message) {
        return toolkit::hmacSha256(key, message);
    };
}

Sha1 hostSha1() {
    return [](std::string_view message) { return toolkit::sha1(message); };
}

PageSide::PageSide(std::string secret) : key_(base64urlDecode(secret).value_or("")) {}

std::string PageSide::mac(const std::string& text) const {
    const std::array<std::uint8_t, 32> digest = toolkit::hmacSha256(key_, text);
    return base64urlEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), 32));
}

std::optional<std::string> PageSide::proof(std::string_view challengeMessage) {
    // The false turns exceptions off: broken JSON becomes a discarded value, which is no object
    // and so ends in nullopt below.
    Json object = Json::parse(challengeMessage, nullptr, false);
    if (!object.is_object() || !object.contains("challenge") || !object["challenge"].is_string()) {
        return std::nullopt;
    }
    challenge_ = object["challenge"].get<std::string>();
    return Json{{"proof", mac("deskcar-keypad proof\n" + challenge_)}}.dump();
}

std::string PageSide::seal(std::string_view inner) {
    ++sent_;
    const std::string text(inner);
    return Json{{"n", sent_},
                {"msg", text},
                {"mac", mac("deskcar-keypad page\n" + challenge_ + "\n" + std::to_string(sent_) +
                            "\n" + text)}}
        .dump();
}

std::optional<std::string> PageSide::open(std::string_view message) {
    Json object = Json::parse(message, nullptr, false);
    if (!object.is_object() || !object.contains("n") || !object["n"].is_number_unsigned() ||
        !object.contains("msg") || !object["msg"].is_string() || !object.contains("mac")) {
        return std::nullopt;
    }
    const std::uint64_t n = object["n"].get<std::uint64_t>();
    const std::string inner = object["msg"].get<std::string>();
    // Only the very next counter passes: after two messages n must be 3, so a repeat or a gap
    // fails. A refused message leaves received_ as it was. A mac that is no string compares
    // unequal, hence no type check above.
    if (n != received_ + 1 || object["mac"] != mac("deskcar-keypad phone\n" + challenge_ + "\n" +
                                                   std::to_string(n) + "\n" + inner)) {
        return std::nullopt;
    }
    received_ = n;
    return inner;
}

std::string clientFrame(std::uint8_t first, std::string_view payload, bool masked) {
    std::string out(1, static_cast<char>(first));
    const char maskBit = masked ? static_cast<char>(0x80) : '\0';
    if (payload.size() < 126) {
        out += static_cast<char>(maskBit | static_cast<char>(payload.size()));
    } else {
        // 126 announces a 16-bit length, high byte first: 300 bytes give 0x01, 0x2C.
        out += static_cast<char>(maskBit | 126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xFF);
    }
    if (!masked) {
        return out.append(payload);
    }
    const std::string mask = "\x37\xfa\x21\x3d";
    out += mask;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // The four mask bytes repeat, so payload[4] is XORed with mask[0] again.
        out += static_cast<char>(payload[i] ^ mask[i % 4]);
    }
    return out;
}

} // namespace phone_web::testing
