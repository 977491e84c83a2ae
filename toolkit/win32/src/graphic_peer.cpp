/*
 * Draws images and labels on their container's surface, as neither has a window. A change to the
 * control marks its rectangle in the container, whose next WM_PAINT calls paint for each band of
 * the marked area. Areas arrive in control pixels from a repaint and in container pixels in paint,
 * and are shifted by the control's bounds in between. Once the control is destroyed, control_ is
 * null and painting and invalidating do nothing.
 */
#include "graphic_peer.h"

#include "container_window.h"
#include "text.h"

#include <algorithm>

namespace toolkit::win32 {

// The pixels behind `bits` belong to the bitmap and go with it in DeleteObject. On failure both
// the result and `bits` are null.
HBITMAP createCanvasDib(HDC dc, int width, int height, std::uint32_t*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // a negative height: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    bits = static_cast<std::uint32_t*>(memory);
    return bitmap;
}

GraphicPeer::GraphicPeer(Control& control, ContainerWindow& container)
    : control_(&control), container_(container) {}

void GraphicPeer::controlDestroyed(Control&) {
    // Must come before control_ is cleared, as invalidate needs the bounds to have the old picture
    // painted over.
    if (control_ != nullptr)
        invalidate(Rect::ofSize(0, 0, control_->Width(), control_->Height()));
    control_ = nullptr;
    container_.removeGraphic(*this);
}

void GraphicPeer::invalidate(const Rect& area) {
    if (control_ == nullptr)
        return;
    const Rect bounds = control_->BoundsRect();
    // For a control at left 100 and 40 wide, an area from 30 to 60 becomes 130 to 160 and is cut
    // at 140, so neighbours are not repainted for it.
    const Rect shown = Rect{bounds.left + area.left, bounds.top + area.top,
                            bounds.left + area.right, bounds.top + area.bottom}
                           .intersected(bounds);
    if (!shown.empty())
        container_.invalidate(shown);
}

ImagePeer::ImagePeer(Image& image, ContainerWindow& container) : GraphicPeer(image, container) {
    controlChanged(image);
    image.SetPeer(this);
}

// Null when the control is gone, hidden or has no picture, which spares callers three checks.
const Canvas* ImagePeer::shownPicture() const {
    auto* image = static_cast<Image*>(control_);
    return image != nullptr && image->Visible() ? image->Picture() : nullptr;
}

void ImagePeer::controlChanged(Control&) {
    if (control_ != nullptr)
        container_.invalidate(control_->BoundsRect());
}

void ImagePeer::repaint(Control&, const Rect& area) {
    if (shownPicture() != nullptr)
        invalidate(area);
}

void ImagePeer::paint(HDC dc, const RECT& area) {
    const Canvas* picture = shownPicture();
    if (picture == nullptr)
        return;
    const Rect bounds = control_->BoundsRect();
    // The picture is never stretched: a larger one is cut at the control's edge, and a smaller one
    // leaves the rest of the control showing what lies beneath.
    const Rect shown =
        Rect::ofSize(bounds.left, bounds.top, std::min(bounds.width(), picture->Width()),
                     std::min(bounds.height(), picture->Height()))
            .intersected(Rect{area.left, area.top, area.right, area.bottom});
    if (shown.empty())
        return;
    // Pixels converted at a time: a car's box in one band, a whole pane through 80 KB, 16 rows
    // at a time.
    constexpr int bandPixels = 20480;
    const int width = shown.width();
    // The empty check above keeps width and height at 1 or more, so the division and the clamp are
    // valid. A piece 100 wide and 50 high could have 204 rows and gets 50; one wider than 20480
    // gives 0 and gets 1.
    const int bandRows = std::clamp(bandPixels / width, 1, shown.height());
    const std::size_t needed = static_cast<std::size_t>(width) * bandRows;
    // Only grows, so later paints of the same size or smaller allocate nothing.
    if (band_.size() < needed)
        band_.resize(needed);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (int top = shown.top; top < shown.bottom; top += bandRows) {
        const int rows = std::min(bandRows, shown.bottom - top);
        for (int j = 0; j < rows; ++j) {
            // From container to canvas coordinates: with the image at left 100 and the shown part
            // starting at 130, reading starts at column 30.
            const Color* from =
                picture->ScanLine(top - bounds.top + j) + (shown.left - bounds.left);
            std::uint32_t* to = band_.data() + static_cast<std::size_t>(j) * width;
            for (int x = 0; x < width; ++x)
                to[x] = dibPixel(from[x]);
        }
        // Set for each band, since the last may have fewer rows.
        info.bmiHeader.biHeight = -rows; // a negative height: the first row is the top one
        SetDIBitsToDevice(dc, shown.left, top, static_cast<DWORD>(width), static_cast<DWORD>(rows),
                          0, 0, 0, static_cast<UINT>(rows), band_.data(), &info, DIB_RGB_COLORS);
    }
}

LabelPeer::LabelPeer(Label& label, ContainerWindow& container) : GraphicPeer(label, container) {
    controlChanged(label);
    label.SetPeer(this);
}

void LabelPeer::controlChanged(Control&) {
    if (control_ != nullptr)
        container_.invalidate(control_->BoundsRect());
}

// Draws the whole label whatever the band; the buffer drops what falls outside.
void LabelPeer::paint(HDC dc, const RECT&) {
    auto* label = static_cast<Label*>(control_);
    if (label == nullptr || !label->Visible())
        return;
    const Rect b = label->BoundsRect();
    RECT r{b.left, b.top, b.right, b.bottom};
    if (!label->Transparent()) {
        HBRUSH brush = CreateSolidBrush(label->Color());
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    HGDIOBJ old = SelectObject(dc, font_.handle(label->Font()));
    // Without this the text would fill its own background and spoil a transparent label.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, label->Font().Color);
    const std::wstring caption = wide(label->Caption());
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    // The font belongs to font_, which deletes it when the label's font changes; it must not stay
    // selected in a shared device context.
    SelectObject(dc, old);
}

} // namespace toolkit::win32
