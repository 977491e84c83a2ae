// A connection's messages to the keypad's authentication, as frames whose bytes are cut three
// ways: a proof (right, or made from the input), then page messages sealed as the page seals
// them, replayed, skipped ahead, with a MAC, counter or text changed, or the input's own text.
// What is proven and what every message opens to must not depend on the cut; nothing opens
// before the proof or after a wrong one; a message opens exactly when it is the next one, sealed
// under this connection's challenge, and to its own inner text; a refusal does not move the
// counter; and what the server seals reads back, as the page reads it, as the text it sealed.
#include "lib/pieces.h"

#include <toolkit/crypto.h>

#include <phone_web/base64url.h>
#include <phone_web/keypad_auth.h>
#include <phone_web/websocket_frames.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using phone_web::KeypadAuth;
using phone_web::WebSocketReader;
using Json = nlohmann::json;

struct Opened {
    bool proven = false;
    std::vector<std::optional<std::string>> inner;
    friend bool operator==(const Opened&, const Opened&) = default;
};

std::string hmacText(std::string_view key, std::string_view message) {
    const std::array<std::uint8_t, 32> mac = toolkit::hmacSha256(key, message);
    return phone_web::base64urlEncode(
        std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

// The page's side, written from the protocol as the page runs it.
struct Page {
    std::string key;
    std::string challenge;

    std::string proof() const {
        return Json{{"proof", hmacText(key, std::string(KeypadAuth::proofLabel) + challenge)}}
            .dump();
    }
    std::string mac(std::string_view label, std::uint64_t n, std::string_view inner) const {
        return hmacText(key, std::string(label) + challenge + "\n" + std::to_string(n) + "\n" +
                                 std::string(inner));
    }
    std::string seal(std::uint64_t n, const std::string& inner) const {
        return Json{{"n", n}, {"msg", inner}, {"mac", mac(KeypadAuth::pageLabel, n, inner)}}.dump(
            -1, ' ', false, Json::error_handler_t::replace);
    }
    // The server's message as the page opens it: its inner text, if its MAC and counter hold.
    std::optional<std::string> open(std::string_view sealed, std::uint64_t n) const {
        const Json object = Json::parse(sealed, nullptr, false);
        if (!object.is_object() || object.size() != 3 || object.value("n", Json()) != n ||
            !object.value("msg", Json()).is_string()) {
            return std::nullopt;
        }
        const std::string inner = object["msg"];
        if (object.value("mac", Json()) != mac(KeypadAuth::phoneLabel, n, inner)) {
            return std::nullopt;
        }
        return inner;
    }
};

std::string frame(std::string_view payload) {
    std::string bytes = WebSocketReader::frame(WebSocketReader::Kind::Text, payload);
    const std::size_t head = payload.size() < 126 ? 2 : payload.size() <= 0xFFFF ? 4 : 10;
    bytes[1] = static_cast<char>(bytes[1] | 0x80);
    const char mask[4] = {'\x6b', '\x00', '\xf1', '\x2e'};
    for (std::size_t k = head; k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>(bytes[k] ^ mask[(k - head) % 4]);
    }
    bytes.insert(head, mask, 4);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const phone_web::WebSecret secret = *phone_web::WebSecret::generate([](auto out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(0x5c ^ (i * 37));
        }
        return true;
    });
    fuzz::Reader input(data, size);
    const std::uint16_t seed = input.u16();
    std::array<std::uint8_t, 32> challenge{};
    for (std::uint8_t& b : challenge) {
        b = input.byte();
    }
    const std::uint8_t proofKind = input.byte();

    Page page{secret.bytes(), ""};
    {
        KeypadAuth auth(secret, toolkit::hmacSha256, challenge);
        const Json message = Json::parse(auth.challengeMessage());
        fuzz::check(message.is_object() && message.size() == 1 && message["challenge"].is_string(),
                    "the challenge is {\"challenge\":text}");
        page.challenge = message["challenge"];
        const std::optional<std::string> bytes = phone_web::base64urlDecode(page.challenge);
        fuzz::check(bytes && bytes->size() == 32 &&
                        std::equal(bytes->begin(), bytes->end(), challenge.begin(),
                                   [](char a, std::uint8_t b) {
                                       return static_cast<std::uint8_t>(a) == b;
                                   }),
                    "the challenge carries its 32 bytes");
    }

    // The messages, and what each should do if the proof holds.
    std::vector<std::string> messages;
    const bool rightProof = proofKind % 4 != 0;
    if (rightProof) {
        messages.push_back(page.proof());
    } else {
        messages.emplace_back(input.bytes(input.byte()));
    }
    std::uint64_t next = 1;
    std::vector<std::string> earlier;
    while (!input.empty()) {
        const std::uint8_t op = input.byte();
        const std::string inner(input.bytes(input.byte() % 72));
        const std::string sealed = page.seal(next, inner);
        switch (op % 6) {
        case 0:
        case 1:
            messages.push_back(sealed);
            earlier.push_back(sealed);
            // One over the bound is refused, and the page's next message has its number.
            next += sealed.size() <= KeypadAuth::maxSealedBytes;
            break;
        case 2:
            // A replay of an earlier message, or before any, one numbered past the next.
            messages.push_back(earlier.empty() ? page.seal(next + 1, inner)
                                               : earlier[op / 6 % earlier.size()]);
            break;
        case 3: {
            // One character of the sealed text changed.
            std::string changed = sealed;
            const std::size_t at = (op / 6 + inner.size()) % changed.size();
            changed[at] = static_cast<char>(changed[at] ^ (1 + op % 7));
            messages.push_back(changed);
            break;
        }
        case 4:
            // The inner text sealed under another connection's challenge, or the other way.
            messages.push_back(op & 0x40
                                   ? Page{page.key, page.challenge + "x"}.seal(next, inner)
                                   : Json{{"n", next},
                                          {"msg", inner},
                                          {"mac", page.mac(KeypadAuth::phoneLabel, next, inner)}}
                                         .dump(-1, ' ', false, Json::error_handler_t::replace));
            break;
        default:
            // The input's own text: refused unless it happens to be the next message itself.
            messages.emplace_back(inner);
            break;
        }
    }

    std::string bytes;
    for (const std::string& message : messages) {
        bytes += frame(message);
    }
    auto openAll = [&](const std::vector<std::string_view>& reads) {
        Opened result;
        KeypadAuth auth(secret, toolkit::hmacSha256, challenge);
        WebSocketReader reader(1 << 16);
        std::size_t index = 0;
        for (std::string_view read : reads) {
            std::vector<WebSocketReader::Message> got;
            reader.feed(read, got);
            for (const WebSocketReader::Message& message : got) {
                if (index++ == 0) {
                    result.proven = auth.acceptProof(message.payload);
                    fuzz::check(!auth.acceptProof(page.proof()),
                                "only the first message is taken as a proof");
                    fuzz::check(auth.proven() == result.proven, "proven as the proof said");
                    continue;
                }
                result.inner.push_back(auth.open(message.payload));
            }
        }
        fuzz::check(!reader.fault() || *reader.fault() == WebSocketReader::closeBadData,
                    "the frames are the page's own: only a text that is not UTF-8 is a fault");
        return result;
    };
    const Opened opened = fuzz::sameHoweverCut(bytes, seed, openAll);

    // The rules, written from the protocol: the first message proves the connection when it is
    // {"proof":...} with the right proof; then a message opens, to its "msg", when it is
    // within the bound, has just "n", "msg" and "mac", n is one more than the last opened, and
    // the MAC is the page's over this challenge, n and msg.
    auto objectOf = [](std::string_view text) {
        return text.size() <= KeypadAuth::maxSealedBytes ? Json::parse(text, nullptr, false)
                                                         : Json(Json::value_t::discarded);
    };
    const Json proof = objectOf(messages[0]);
    const bool proves = proof.is_object() && proof.size() == 1 &&
                        proof.value("proof", Json()) == Json::parse(page.proof())["proof"];
    fuzz::check(opened.proven == proves, "proven exactly by the right proof");
    fuzz::check(!rightProof || opened.proven, "the right proof is accepted");
    std::uint64_t received = 0;
    for (std::size_t i = 0; i < opened.inner.size(); ++i) {
        const Json object = objectOf(messages[i + 1]);
        std::optional<std::string> opens;
        if (opened.proven && object.is_object() && object.size() == 3 && object.contains("n") &&
            object["n"].is_number_unsigned() && object["n"].get<std::uint64_t>() == received + 1 &&
            object.contains("msg") && object["msg"].is_string() && object.contains("mac") &&
            object["mac"] ==
                page.mac(KeypadAuth::pageLabel, received + 1, object["msg"].get<std::string>())) {
            opens = object["msg"].get<std::string>();
            ++received;
        }
        fuzz::check(opened.inner[i] == opens,
                    "a message opens exactly when it is the next one, sealed by the page, and to "
                    "its own text");
    }

    // What the server seals, the page reads back.
    KeypadAuth server(secret, toolkit::hmacSha256, challenge);
    fuzz::check(server.acceptProof(page.proof()), "the page's proof is accepted");
    std::uint64_t n = 0;
    for (const std::string& message : messages) {
        const std::string sealed = server.seal(message);
        const std::optional<std::string> read = page.open(sealed, ++n);
        const std::string expected =
            Json::parse(Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
        fuzz::check(read && *read == expected, "a sealed message reads back as its text");
    }
    return 0;
}
