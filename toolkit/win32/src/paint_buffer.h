#pragma once

#include <windows.h>

namespace toolkit::win32 {

// The off-screen band that every window of the backend paints into before one copy shows it.
// Kept from paint to paint: under Wine, making a memory device context and a bitmap
// compatible with a window's asks the server about the display each time, several round trips
// on every frame of a drive.
class PaintBuffer {
public:
    // At most this many pixels: a whole window's paint goes through in bands rather than
    // holding a second full-screen picture.
    static constexpr int budgetPixels = 65536;

    PaintBuffer() = default;
    ~PaintBuffer();
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;

    // The rows of a band `width` pixels wide for a paint `height` rows tall: as many as the
    // budget allows, one at least.
    static int bandRows(int width, int height);

    // A device context compatible with `window` whose bitmap holds `width` x `rows` pixels
    // (`rows` from bandRows), or null if none could be made. Its viewport origin is whatever
    // the last painter left.
    HDC band(HDC window, int width, int rows);

private:
    void release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    int width_ = 0;
    int rows_ = 0;
};

} // namespace toolkit::win32
