#include "image_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QPaintEvent>
#include <QPainter>

namespace toolkit::qt {

ImagePeer::ImagePeer(Image& image, QWidget* parent) : PeerWidget(image, parent) {
    attach();
}

void ImagePeer::reload() {
    const Canvas* picture = control_->Visible() ? control_->Picture() : nullptr;
    shown_ = picture != nullptr ? toImage(*picture) : QImage();
    // A picture that covers the whole control hides whatever lies beneath it, which then
    // need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !shown_.isNull() && shown_.width() >= width() && shown_.height() >= height());
}

void ImagePeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    syncPlacement(*this, *control_);
    // Bounds, visibility or a whole new picture: nothing says which, and none of them comes
    // with every frame, so take the whole picture again.
    reload();
    update();
}

void ImagePeer::repaint(Control&, const Rect& area) {
    if (control_ == nullptr || !control_->Visible())
        return;
    const Canvas* picture = control_->Picture();
    if (picture == nullptr)
        return;
    if (shown_.width() != picture->Width() || shown_.height() != picture->Height()) {
        reload();
        update();
        return;
    }
    copyToImage(*picture, shown_, area);
    update(toQRect(area));
}

void ImagePeer::paintEvent(QPaintEvent* event) {
    if (shown_.isNull())
        return;
    QPainter painter(this);
    for (const QRect& r : event->region()) {
        const QRect part = r & shown_.rect();
        if (!part.isEmpty())
            painter.drawImage(part, shown_, part);
    }
}

} // namespace toolkit::qt
