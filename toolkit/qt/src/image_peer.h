#pragma once

#include "peer_widget.h"

#include <toolkit/image.h>

#include <QImage>
#include <QWidget>

namespace toolkit::qt {

// An image control's widget. It paints straight from the control's canvas, through an image
// over the canvas's own pixels: a full-screen pane would otherwise be held twice. A repaint
// redraws only the area that changed.
class ImagePeer : public PeerWidget<QWidget, Image> {
public:
    ImagePeer(Image& image, QWidget* parent);

    void controlChanged(Control& control) override;
    void repaint(Control& control, const Rect& area) override;

    // What the widget paints, over the canvas's pixels (null when there is nothing to show):
    // valid until the canvas changes its size or picture.
    QImage shown() const;

private:
    void paintEvent(QPaintEvent* event) override;
    void syncOpacity();
};

} // namespace toolkit::qt
