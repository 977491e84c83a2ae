/*
 * Holds a secret as raw bytes together with its base64url text, made either from a random source
 * or from text. Both ways yield exactly byteCount bytes, or nothing on failure.
 */
#include <phone_web/base64url.h>
#include <phone_web/web_secret.h>

namespace phone_web {

WebSecret::WebSecret(std::string bytes)
    : bytes_(std::move(bytes)), text_(base64urlEncode(bytes_)) {}

std::optional<WebSecret> WebSecret::generate(const RandomBytes& random) {
    std::array<std::uint8_t, byteCount> drawn{};
    // An empty function is caught first, since calling it would throw.
    if (!random || !random(drawn)) {
        return std::nullopt;
    }
    return WebSecret(std::string(drawn.begin(), drawn.end()));
}

std::optional<WebSecret> WebSecret::fromText(std::string_view text) {
    std::optional<std::string> bytes = base64urlDecode(text);
    if (!bytes || bytes->size() != byteCount) {
        return std::nullopt;
    }
    return WebSecret(std::move(*bytes));
}

} // namespace phone_web
