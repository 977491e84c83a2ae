#include "image_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace toolkit::qt {

namespace {

// Pixels converted at a time: a car's box in one band, a whole pane through 80 KB, 16 rows at
// a time.
constexpr int bandPixels = 20480;

// The image a painter's pixels land in, when it is one the canvas can be converted straight
// into: 32-bit opaque-capable pixels, the widget only shifted by whole pixels within it (no
// scaling, as on a screen of one device pixel a pixel). Null otherwise.
struct DirectTarget {
    QImage* image = nullptr;
    QPoint offset;
    QRegion clip; // in the image's pixels; empty: no clip but the image's bounds
};

DirectTarget directTarget(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster)
        return {};
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return {};
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 &&
        image->format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::trunc(t.dx()) ||
        t.dy() != std::trunc(t.dy()))
        return {};
    return {image, QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy())),
            engine->systemClip()};
}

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
    // Converted straight into the window's backing store where it can be: through a band, each
    // painted pixel would be written twice more, into the band and then copied out of it.
    if (const DirectTarget target = directTarget(painter); target.image != nullptr) {
        QRegion painted = event->region().intersected(bounds).translated(target.offset);
        painted &= target.image->rect();
        if (!target.clip.isEmpty())
            painted &= target.clip;
        uchar* const bits = target.image->bits();
        const qsizetype stride = target.image->bytesPerLine();
        for (const QRect& r : painted) {
            const QRect from = r.translated(-target.offset);
            copyToRows(*picture, Rect{from.left(), from.top(), from.right() + 1, from.bottom() + 1},
                       bits + r.top() * stride + static_cast<qsizetype>(r.left()) * 4, stride);
        }
        return;
    }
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
