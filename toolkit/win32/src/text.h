#pragma once

#include <toolkit/types.h>

#include <string>

namespace toolkit::win32 {

// The program's texts are UTF-8; the W functions take UTF-16.
std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// A canvas pixel (0x00BBGGRR) as a 32-bit DIB pixel (0x00RRGGBB in memory order B, G, R) and
// back.
constexpr std::uint32_t dibPixel(Color c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Color canvasPixel(std::uint32_t p) {
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

} // namespace toolkit::win32
