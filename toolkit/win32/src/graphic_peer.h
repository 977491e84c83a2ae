#pragma once

#include "gdi_font.h"

#include <toolkit/image.h>
#include <toolkit/label.h>

#include <windows.h>

#include <cstdint>

namespace toolkit::win32 {

class ContainerWindow;

// A 32-bit DIB section laid out top-down, as a canvas is, so rows copy straight across; null
// when there is no memory for it.
HBITMAP createCanvasDib(HDC dc, int width, int height, std::uint32_t*& bits);

// A graphic control (an image or a label): no window of its own, drawn on its container's
// surface beneath the container's child windows.
class GraphicPeer : public ControlPeer {
public:
    GraphicPeer(Control& control, ContainerWindow& container);
    void controlDestroyed(Control& control) override;
    // Draws the control's part of `area` (container pixels) on `dc`.
    virtual void paint(HDC dc, const RECT& area) = 0;

protected:
    // Asks the container to repaint `area` of the control (control pixels).
    void invalidate(const Rect& area);

    Control* control_;
    ContainerWindow& container_;
};

// An image: a DIB section holds what the control shows, and a repaint copies into it and
// redraws only the area the canvas reports changed. A hidden image keeps no DIB (the desktop
// snapshot and the sprites stay hidden for the whole run).
class ImagePeer final : public GraphicPeer {
public:
    ImagePeer(Image& image, ContainerWindow& container);
    ~ImagePeer() override;
    void controlChanged(Control& control) override;
    void repaint(Control& control, const Rect& area) override;
    void paint(HDC dc, const RECT& area) override;

private:
    void release();
    void copy(const Canvas& picture, const Rect& area);

    HBITMAP bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

class LabelPeer final : public GraphicPeer {
public:
    LabelPeer(Label& label, ContainerWindow& container);
    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void paint(HDC dc, const RECT& area) override;

private:
    GdiFont font_;
};

} // namespace toolkit::win32
