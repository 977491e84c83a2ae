#include "image_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QPaintEvent>
#include <QPainter>

namespace toolkit::qt {

ImagePeer::ImagePeer(Image& image, QWidget* parent) : QWidget(parent), image_(&image) {
    controlChanged(image);
    image.SetPeer(this);
}

ImagePeer::~ImagePeer() {
    if (image_ != nullptr)
        image_->SetPeer(nullptr);
}

void ImagePeer::reload() {
    const Canvas* picture = image_->Visible() ? image_->Picture() : nullptr;
    shown_ = picture != nullptr ? toImage(*picture) : QImage();
    // A picture that covers the whole control hides whatever lies beneath it, which then
    // need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !shown_.isNull() && shown_.width() >= width() && shown_.height() >= height());
}

void ImagePeer::controlChanged(Control&) {
    if (image_ == nullptr)
        return;
    syncPlacement(*this, *image_);
    // Bounds, visibility or a whole new picture: nothing says which, and none of them comes
    // with every frame, so take the whole picture again.
    reload();
    update();
}

void ImagePeer::repaint(Control&, const Rect& area) {
    if (image_ == nullptr || !image_->Visible())
        return;
    const Canvas* picture = image_->Picture();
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

void ImagePeer::controlDestroyed(Control&) {
    image_ = nullptr;
    hide();
    deleteLater();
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
