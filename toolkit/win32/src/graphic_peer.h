#pragma once

#include "gdi_font.h"

#include <toolkit/image.h>
#include <toolkit/label.h>

#include <windows.h>

#include <cstdint>
#include <vector>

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

// An image: painting converts the rows of the canvas it shows, a band at a time, straight
// onto the window's off-screen buffer, and a repaint redraws only the area the canvas reports
// changed. It keeps no copy of the picture: a pane is a whole screen.
class ImagePeer final : public GraphicPeer {
public:
    ImagePeer(Image& image, ContainerWindow& container);
    void controlChanged(Control& control) override;
    void repaint(Control& control, const Rect& area) override;
    void paint(HDC dc, const RECT& area) override;

private:
    const Canvas* shownPicture() const;

    std::vector<std::uint32_t> band_;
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
