/*
 * Checks the bitmap decoder against files built in memory. A helper writes a valid 24-bit file
 * whose pixel colours follow from their positions, so a shifted, flipped or channel-swapped read
 * shows up. The rejection cases, apart from the empty file, each spoil such a file in one place
 * and expect no canvas back.
 */
#include <assets/bmp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first, as BMP headers store numbers; the buffer must already reach at + 1.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = (v >> (8 * k)) & 0xFF;
}

// A 24-bit bottom-up file of width x height whose pixel x,y (from the top) has blue x, green y
// and red 0x80 + x + y.
Bytes bmpFile(int width, int height) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16, width 119 needs 357
    // and takes 360.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    Bytes b(54 + stride * height, 0xEE); // row padding left as junk: it must be ignored
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, 24);
    put32(b, 30, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The top row is stored last: in a 5 x 4 file it starts at 54 + 3 * 16 = 102.
            const std::size_t at = 54 + (height - 1 - y) * stride + x * 3;
            b[at] = static_cast<unsigned char>(x);
            b[at + 1] = static_cast<unsigned char>(y);
            b[at + 2] = static_cast<unsigned char>(0x80 + x + y);
        }
    return b;
}

TEST(DecodeBmp, ReadsBottomUpRowsOfBlueGreenRedWithPadding) {
    // Widths 1, 2 and 3 leave 1, 2 and 3 bytes of padding.
    for (auto [width, height] : {std::pair{1, 1}, {2, 3}, {3, 2}, {5, 4}, {119, 54}}) {
        const auto canvas = assets::decodeBmp(bmpFile(width, height));
        ASSERT_TRUE(canvas) << width << "x" << height;
        ASSERT_EQ(canvas->Width(), width);
        ASSERT_EQ(canvas->Height(), height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(canvas->Pixel(x, y), toolkit::rgb(0x80 + x + y, y, x)) << x << "," << y;
    }
}

TEST(DecodeBmp, RejectsWhatItCannotReadWhole) {
    struct Case {
        const char* what;
        Bytes file;
    };
    // Each change gets its own fresh 5 x 4 file of 54 + 4 * 16 = 118 bytes, so one case cannot
    // affect another.
    auto with = [](auto change) {
        Bytes b = bmpFile(5, 4);
        change(b);
        return b;
    };
    // Some cases are aimed at the bounds checks: 0xFFFFFFF0 plus the 64 pixel bytes would wrap to
    // 48 in 32 bits, an offset of 20 fits the file yet lies inside the 54 header bytes, and five
    // rows would need 134 bytes.
    const Case cases[] = {
        {"empty", {}},
        {"headers cut short", with([](Bytes& b) { b.resize(50); })},
        {"not a bitmap", with([](Bytes& b) { b[0] = 'P'; })},
        {"32 bits a pixel", with([](Bytes& b) { put16(b, 28, 32); })},
        {"8 bits a pixel", with([](Bytes& b) { put16(b, 28, 8); })},
        {"compressed", with([](Bytes& b) { put32(b, 30, 1); })},
        {"two planes", with([](Bytes& b) { put16(b, 26, 2); })},
        {"an old header", with([](Bytes& b) { put32(b, 14, 12); })},
        {"top-down rows", with([](Bytes& b) { put32(b, 22, static_cast<std::uint32_t>(-4)); })},
        {"no width", with([](Bytes& b) { put32(b, 18, 0); })},
        {"a huge width", with([](Bytes& b) { put32(b, 18, 0x7FFFFFFF); })},
        {"a huge height", with([](Bytes& b) { put32(b, 22, 0x7FFFFFFF); })},
        {"more rows than the file holds", with([](Bytes& b) { put32(b, 22, 5); })},
        {"the last row cut short", with([](Bytes& b) { b.pop_back(); })},
        {"pixels past the end", with([](Bytes& b) { put32(b, 10, 0xFFFFFFF0u); })},
        {"pixels inside the header", with([](Bytes& b) { put32(b, 10, 20); })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(assets::decodeBmp(c.file)) << c.what;
}

} // namespace
