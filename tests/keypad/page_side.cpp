#include "page_side.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

namespace phone_web::testing {

namespace {

using Json = nlohmann::json;

std::string fromBase64url(std::string_view text) {
    std::string padded(text);
    for (char& c : padded) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (padded.size() % 4 != 0) {
        padded += '=';
    }
    std::string bytes(padded.size(), '\0');
    if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(padded.data()),
                        static_cast<int>(padded.size())) < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding's zero bytes too.
    bytes.resize(text.size() * 6 / 8);
    return bytes;
}

} // namespace

HmacSha256 libcryptoHmac() {
    return [](std::string_view key, std::string_view message) {
        std::array<std::uint8_t, 32> out{};
        unsigned int length = 0;
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(),
             &length);
        return out;
    };
}

std::string base64url(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

PageSide::PageSide(std::string secret) : key_(fromBase64url(secret)) {}

std::string PageSide::mac(const std::string& text) const {
    const std::array<std::uint8_t, 32> digest = libcryptoHmac()(key_, text);
    return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), 32));
}

std::optional<std::string> PageSide::proof(std::string_view challengeMessage) {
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
    if (n != received_ + 1 || object["mac"] != mac("deskcar-keypad phone\n" + challenge_ + "\n" +
                                                   std::to_string(n) + "\n" + inner)) {
        return std::nullopt;
    }
    received_ = n;
    return inner;
}

} // namespace phone_web::testing
