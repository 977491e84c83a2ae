#include "paint_buffer.h"

#include <algorithm>

namespace toolkit::win32 {

PaintBuffer::~PaintBuffer() {
    release();
}

int PaintBuffer::bandRows(int width, int height) {
    return std::clamp(budgetPixels / std::max(width, 1), 1, std::max(height, 1));
}

HDC PaintBuffer::band(HDC window, int width, int rows) {
    if (width <= width_ && rows <= rows_)
        return dc_;
    // Grown to hold both shapes when the budget allows: a drive alternates between the car's
    // boxes and the odd wider paint, and each new bitmap costs what keeping one saves.
    int wantWidth = std::max(width, width_);
    int wantRows = std::max(rows, rows_);
    if (static_cast<long long>(wantWidth) * wantRows > budgetPixels) {
        wantWidth = width;
        wantRows = rows;
    }
    if (dc_ == nullptr)
        dc_ = CreateCompatibleDC(window);
    HBITMAP bitmap = dc_ != nullptr ? CreateCompatibleBitmap(window, wantWidth, wantRows) : nullptr;
    if (bitmap == nullptr) {
        release();
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    else
        original_ = previous;
    bitmap_ = bitmap;
    width_ = wantWidth;
    rows_ = wantRows;
    return dc_;
}

void PaintBuffer::release() {
    if (dc_ != nullptr && original_ != nullptr)
        SelectObject(dc_, original_);
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    if (dc_ != nullptr)
        DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    original_ = nullptr;
    width_ = 0;
    rows_ = 0;
}

} // namespace toolkit::win32
