#include "image_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QPaintEvent>
#include <QPainter>

namespace toolkit::qt {

ImagePeer::ImagePeer(Image& image, QWidget* parent) : PeerWidget(image, parent) {
    attach();
}

QImage ImagePeer::shown() const {
    const Canvas* picture =
        control_ != nullptr && control_->Visible() ? control_->Picture() : nullptr;
    return picture != nullptr ? imageOver(*picture) : QImage();
}

void ImagePeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    syncPlacement(*this, *control_);
    syncOpacity();
    update();
}

void ImagePeer::syncOpacity() {
    // A picture that covers the whole control hides whatever lies beneath it, which then
    // need not be painted first.
    const Canvas* picture = control_->Visible() ? control_->Picture() : nullptr;
    setAttribute(Qt::WA_OpaquePaintEvent, picture != nullptr && picture->Width() >= width() &&
                                              picture->Height() >= height());
}

void ImagePeer::repaint(Control&, const Rect& area) {
    if (control_ == nullptr || !control_->Visible() || control_->Picture() == nullptr)
        return;
    // The canvas may have taken a new size since it was last shown.
    syncOpacity();
    update(toQRect(area));
}

void ImagePeer::paintEvent(QPaintEvent* event) {
    const QImage picture = shown();
    if (picture.isNull())
        return;
    QPainter painter(this);
    for (const QRect& r : event->region()) {
        const QRect part = r & picture.rect();
        if (!part.isEmpty())
            painter.drawImage(part, picture, part);
    }
}

} // namespace toolkit::qt
