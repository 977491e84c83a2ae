#pragma once

#include "peer_widget.h"

#include <toolkit/image.h>

#include <QImage>
#include <QWidget>

namespace toolkit::qt {

// An image control's widget. It keeps a Format_RGB32 copy of the control's picture and
// paints from it; a repaint converts and redraws only the area that changed. A hidden image
// keeps no copy (the desktop snapshot and the sprites stay hidden for the whole run).
class ImagePeer : public PeerWidget<QWidget, Image> {
public:
    ImagePeer(Image& image, QWidget* parent);

    void controlChanged(Control& control) override;
    void repaint(Control& control, const Rect& area) override;

    // What is on screen, for tests.
    const QImage& shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    QImage shown_;
};

} // namespace toolkit::qt
