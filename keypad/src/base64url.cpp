/*
 * Converts bytes to unpadded base64url text and back. Both directions shift bits through a small
 * buffer, with held counting those not yet written. Decoding is strict, so that each byte string
 * has exactly one text that is accepted.
 */
#include <phone_web/base64url.h>

namespace phone_web {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of alphabet: the two must change together. Padding and the + and / of plain base64
// give -1.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-') {
        return 62;
    }
    if (c == '_') {
        return 63;
    }
    return -1;
}

} // namespace

std::string base64urlEncode(std::string_view bytes) {
    std::string text;
    // The length rounded up: 1, 2 and 3 bytes need 2, 3 and 4 characters.
    text.reserve((bytes.size() * 4 + 2) / 3);
    unsigned buffer = 0;
    int held = 0;
    for (char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            text.push_back(alphabet[(buffer >> held) & 0x3f]);
        }
    }
    if (held > 0) {
        // The bits left over are filled up with zeros on the right. The byte 0x4D gives 19 and
        // then the bits 01, filled up to 16: "TQ".
        text.push_back(alphabet[(buffer << (6 - held)) & 0x3f]);
    }
    return text;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
    // One character left over carries 6 bits, less than a byte.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int held = 0;
    for (char c : text) {
        int value = valueOf(c);
        if (value < 0) {
            return std::nullopt;
        }
        // At most 6 bits wait when a character adds 6 more, so 12 bits are enough.
        buffer = ((buffer << 6) | static_cast<unsigned>(value)) & 0xfff;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>((buffer >> held) & 0xff));
        }
    }
    // The bits after the last byte are zero in the one encoding of those bytes.
    if ((buffer & ((1u << held) - 1)) != 0) {
        // "TQ" leaves four zero bits and decodes to 0x4D; "TR" would give the same byte but leaves
        // 0001, so it is refused.
        return std::nullopt;
    }
    return bytes;
}

} // namespace phone_web
