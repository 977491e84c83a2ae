#include "image_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace toolkit::qt {

namespace {

// Pixels converted at a time: a car's box in one band, a whole pane through 80 KB, 16 rows at
// a time.
constexpr int bandPixels = 20480;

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
    for (const QRect& r : event->region()) {
        const QRect part = r & bounds;
        if (part.isEmpty())
            continue;
        const int bandRows = std::clamp(bandPixels / part.width(), 1, part.height());
        const std::size_t needed = static_cast<std::size_t>(part.width()) * bandRows;
        // Grown, never made anew: a car's two boxes reach the paint as parts of many shapes.
        if (band_.size() < needed)
            band_.resize(needed);
        QImage band(reinterpret_cast<uchar*>(band_.data()), part.width(), bandRows,
                    static_cast<qsizetype>(part.width()) * 4, QImage::Format_RGB32);
        for (int top = part.top(); top <= part.bottom(); top += bandRows) {
            const int rows = std::min(bandRows, part.bottom() + 1 - top);
            copyToImage(*picture, Rect{part.left(), top, part.right() + 1, top + rows}, band);
            painter.drawImage(QPoint(part.left(), top), band, QRect(0, 0, part.width(), rows));
        }
    }
}

} // namespace toolkit::qt
