/*
 * Computes the accept value of a WebSocket handshake: the key joined to the protocol's fixed
 * suffix, hashed with the given SHA-1 and written in padded base64.
 */
#include <phone_web/websocket_accept.h>

#include <array>
#include <cstdint>

namespace phone_web {

std::string webSocketAccept(std::string_view key, const Sha1& sha1) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::array<std::uint8_t, 20> digest =
        sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    std::string text;
    for (std::size_t i = 0; i < digest.size(); i += 3) {
        // Twenty bytes make six full groups and one of two bytes, so the last group ends in a
        // single '=' and the text has 28 characters.
        const std::size_t left = digest.size() - i;
        std::uint32_t group = static_cast<std::uint32_t>(digest[i]) << 16;
        if (left > 1) {
            group |= static_cast<std::uint32_t>(digest[i + 1]) << 8;
        }
        if (left > 2) {
            group |= digest[i + 2];
        }
        text += alphabet[(group >> 18) & 0x3F];
        text += alphabet[(group >> 12) & 0x3F];
        text += left > 1 ? alphabet[(group >> 6) & 0x3F] : '=';
        text += left > 2 ? alphabet[group & 0x3F] : '=';
    }
    return text;
}

} // namespace phone_web
