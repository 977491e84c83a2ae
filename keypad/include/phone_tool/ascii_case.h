#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace phone_tool {

// Letter case and letters of ASCII only. Script words, key names and HTTP names are ASCII,
// and the C library's case and class rules follow the user's locale, which Qt takes from the
// environment at start-up: under Latin-1 they count 0xE9 a letter.
constexpr bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

} // namespace phone_tool
