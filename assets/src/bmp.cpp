/*
 * Turns a bitmap file held in memory into a canvas. The length test comes first because the
 * little-endian readers do no bounds checks of their own. The header fields and the extent of the
 * pixel rows are then checked before the copy loop indexes the file.
 */
#include <assets/bmp.h>

#include <cstdint>

namespace assets {

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t infoHeaderSize = 40; // BITMAPINFOHEADER; later versions only add to it
constexpr std::int32_t largestSide = 16384;

std::uint32_t u16(std::span<const unsigned char> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t u32(std::span<const unsigned char> b, std::size_t at) {
    // The top byte is widened first: as an int, 0x80 or more would shift into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t i32(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::int32_t>(u32(b, at));
}

} // namespace

std::optional<toolkit::Canvas> decodeBmp(std::span<const unsigned char> file) {
    if (file.size() < fileHeaderSize + infoHeaderSize || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const std::uint32_t pixelsAt = u32(file, 10);
    const std::uint32_t headerSize = u32(file, 14);
    const std::int32_t width = i32(file, 18);
    const std::int32_t height = i32(file, 22); // negative would mean top-down rows
    const std::uint32_t planes = u16(file, 26);
    const std::uint32_t bitsPerPixel = u16(file, 28);
    const std::uint32_t compression = u32(file, 30);
    if (headerSize < infoHeaderSize || planes != 1 || bitsPerPixel != 24 || compression != 0)
        return std::nullopt;
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide)
        return std::nullopt;

    // Rows are padded to whole 32-bit words.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The offset is tested before the subtraction, which is unsigned and would wrap. At 119x54 the
    // stride is 360, so 19440 bytes must follow pixelsAt.
    if (pixelsAt < fileHeaderSize + headerSize || pixelsAt > file.size() ||
        (file.size() - pixelsAt) / stride < static_cast<std::size_t>(height))
        return std::nullopt;

    toolkit::Canvas canvas(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // The file's first row is the picture's lowest: at height 54, y = 0 reads stored row 53.
        const std::size_t row = pixelsAt + static_cast<std::size_t>(height - 1 - y) * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            // Stored order is blue, green, red.
            canvas.SetPixel(x, y, toolkit::rgb(file[at + 2], file[at + 1], file[at]));
        }
    }
    return canvas;
}

} // namespace assets
