#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

// 8-bit text exactly as sent or received: zero bytes included, no code-page conversion.
using AnsiString = std::string;

// A byte array. It has value semantics, so an array a caller holds never changes afterwards.
using ByteArray = std::vector<unsigned char>;

// 0x00BBGGRR, the form the operating system's pixel calls take and return.
using Color = std::uint32_t;

constexpr Color rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr unsigned redOf(Color c) {
    return c & 0xFFu;
}
constexpr unsigned greenOf(Color c) {
    return (c >> 8) & 0xFFu;
}
constexpr unsigned blueOf(Color c) {
    return (c >> 16) & 0xFFu;
}

constexpr Color clBlack = rgb(0, 0, 0);
constexpr Color clMaroon = rgb(128, 0, 0);
constexpr Color clGray = rgb(128, 128, 128);
constexpr Color clYellow = rgb(255, 255, 0);
constexpr Color clLime = rgb(0, 255, 0);
constexpr Color clWhite = rgb(255, 255, 255);
constexpr Color clBtnFace = rgb(240, 240, 240);
constexpr Color clWindowText = rgb(0, 0, 0);

// What a message box says, shown by its icon.
enum class MessageKind { Information, Warning, Error };

// Half-open: covers left <= x < right, top <= y < bottom.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static constexpr Rect ofSize(int x, int y, int width, int height) {
        return {x, y, x + width, y + height};
    }
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return right <= left || bottom <= top; }
    Rect intersected(const Rect& other) const;
    Rect united(const Rect& other) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace toolkit
