#include "image_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace toolkit::qt {

namespace {

// Rows converted at a time: a car's box in one or two bands, a whole pane through 320 KB.
constexpr int bandRows = 64;

} // namespace

ImagePeer::ImagePeer(Image& image, QWidget* parent) : PeerWidget(image, parent) {
    attach();
}

const Canvas* ImagePeer::shownPicture() const {
    return control_ != nullptr && control_->Visible() ? control_->Picture() : nullptr;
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
    const Canvas* picture = shownPicture();
    setAttribute(Qt::WA_OpaquePaintEvent, picture != nullptr && picture->Width() >= width() &&
                                              picture->Height() >= height());
}

void ImagePeer::repaint(Control&, const Rect& area) {
    if (shownPicture() == nullptr)
        return;
    // The canvas may have taken a new size since it was last shown.
    syncOpacity();
    update(toQRect(area));
}

void ImagePeer::paintEvent(QPaintEvent* event) {
    const Canvas* picture = shownPicture();
    if (picture == nullptr)
        return;
    QPainter painter(this);
    const QRect bounds(0, 0, picture->Width(), picture->Height());
    int widest = 0;
    for (const QRect& r : event->region()) {
        const QRect part = r & bounds;
        if (part.isEmpty())
            continue;
        widest = std::max(widest, part.width());
        if (band_.width() < part.width())
            band_ = QImage(part.width(), bandRows, QImage::Format_RGB32);
        for (int top = part.top(); top <= part.bottom(); top += bandRows) {
            const int rows = std::min(bandRows, part.bottom() + 1 - top);
            copyToImage(*picture, Rect{part.left(), top, part.right() + 1, top + rows}, band_);
            painter.drawImage(QPoint(part.left(), top), band_, QRect(0, 0, part.width(), rows));
        }
    }
    // The first paint of a whole pane leaves a band of its width; the car's frames after it
    // need a fraction of that.
    if (band_.width() > 2 * widest)
        band_ = QImage();
}

} // namespace toolkit::qt
