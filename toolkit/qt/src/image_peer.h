#pragma once

#include "peer_widget.h"

#include <toolkit/image.h>

#include <QImage>
#include <QWidget>
#include <vector>

namespace toolkit::qt {

// An image control's widget. It paints straight from the control's canvas, converting what it
// paints into the window's backing store, or, for any other painter, through a buffer of a few
// rows: a copy of a full-screen pane would be megabytes held for nothing. A repaint redraws
// only the area that changed.
class ImagePeer : public PeerWidget<QWidget, Image> {
public:
    ImagePeer(Image& image, QWidget* parent);

    void controlChanged(Control& control) override;
    void repaint(Control& control, const Rect& area) override;

private:
    void paintEvent(QPaintEvent* event) override;
    void syncOpacity();
    const Canvas* shownPicture() const;

    // Converted pixels on their way to a painter that cannot take them straight, a band of rows
    // at a time.
    std::vector<QRgb> band_;
};

} // namespace toolkit::qt
