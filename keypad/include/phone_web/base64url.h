#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace phone_web {

// Base64url without padding (RFC 4648 section 5), the form the keypad's address and messages
// carry bytes in: safe in a URL's fragment and in a JSON string as it stands.
std::string base64urlEncode(std::string_view bytes);
// The bytes of `text`, or nothing when it is not the one encoding of some bytes: a character
// outside the alphabet, padding, a length no byte count gives, or bits set past the last byte.
std::optional<std::string> base64urlDecode(std::string_view text);

} // namespace phone_web
