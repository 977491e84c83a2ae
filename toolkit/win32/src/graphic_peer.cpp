#include "graphic_peer.h"

#include "container_window.h"
#include "text.h"

#include <toolkit/failures.h>

#include <algorithm>

namespace toolkit::win32 {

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
    if (control_ != nullptr)
        invalidate(Rect::ofSize(0, 0, control_->Width(), control_->Height()));
    control_ = nullptr;
    container_.removeGraphic(*this);
}

void GraphicPeer::invalidate(const Rect& area) {
    if (control_ == nullptr)
        return;
    const Rect bounds = control_->BoundsRect();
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

ImagePeer::~ImagePeer() {
    release();
}

void ImagePeer::release() {
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

void ImagePeer::copy(const Canvas& picture, const Rect& area) {
    const Rect clip = area.intersected(picture.Bounds()).intersected(Rect{0, 0, width_, height_});
    for (int y = clip.top; y < clip.bottom; ++y) {
        const Color* from = picture.ScanLine(y) + clip.left;
        std::uint32_t* to = bits_ + static_cast<std::size_t>(y) * width_ + clip.left;
        for (int x = clip.width(); x > 0; --x)
            *to++ = dibPixel(*from++);
    }
}

void ImagePeer::controlChanged(Control&) {
    auto* image = static_cast<Image*>(control_);
    if (image == nullptr)
        return;
    // Bounds, visibility or a whole new picture: nothing says which, and none of them comes
    // with every frame, so take the whole picture again.
    const Canvas* picture = image->Visible() ? image->Picture() : nullptr;
    if (picture == nullptr || picture->Width() == 0 || picture->Height() == 0) {
        release();
    } else {
        if (picture->Width() != width_ || picture->Height() != height_) {
            release();
            bitmap_ = createCanvasDib(nullptr, picture->Width(), picture->Height(), bits_);
            if (bitmap_ == nullptr)
                throw WindowSystemRefusal::pictureMemory(picture->Width(), picture->Height());
            width_ = picture->Width();
            height_ = picture->Height();
        }
        copy(*picture, picture->Bounds());
    }
    container_.invalidate(image->BoundsRect());
}

void ImagePeer::repaint(Control&, const Rect& area) {
    auto* image = static_cast<Image*>(control_);
    if (image == nullptr || !image->Visible() || image->Picture() == nullptr)
        return;
    const Canvas& picture = *image->Picture();
    if (picture.Width() != width_ || picture.Height() != height_) {
        controlChanged(*image);
        return;
    }
    GdiFlush();
    copy(picture, area);
    invalidate(area);
}

void ImagePeer::paint(HDC dc, const RECT& area) {
    if (control_ == nullptr || !control_->Visible() || bitmap_ == nullptr)
        return;
    const Rect bounds = control_->BoundsRect();
    const int width = std::min(bounds.width(), width_);
    const int height = std::min(bounds.height(), height_);
    const Rect shown = Rect::ofSize(bounds.left, bounds.top, width, height)
                           .intersected(Rect{area.left, area.top, area.right, area.bottom});
    if (shown.empty())
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    BitBlt(dc, shown.left, shown.top, shown.width(), shown.height(), source,
           shown.left - bounds.left, shown.top - bounds.top, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

LabelPeer::LabelPeer(Label& label, ContainerWindow& container) : GraphicPeer(label, container) {
    controlChanged(label);
    label.SetPeer(this);
}

void LabelPeer::controlChanged(Control&) {
    if (control_ != nullptr)
        container_.invalidate(control_->BoundsRect());
}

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
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, label->Font().Color);
    const std::wstring caption = wide(label->Caption());
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
}

} // namespace toolkit::win32
