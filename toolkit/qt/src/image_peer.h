#pragma once

#include <toolkit/image.h>

#include <QImage>
#include <QWidget>

namespace toolkit::qt {

// An image control's widget. It keeps a Format_RGB32 copy of the control's picture and
// paints from it; a repaint converts and redraws only the area that changed. A hidden image
// keeps no copy (the desktop snapshot and the sprites stay hidden for the whole run).
class ImagePeer : public QWidget, public ControlPeer {
public:
    ImagePeer(Image& image, QWidget* parent);
    ~ImagePeer() override;

    void controlChanged(Control& control) override;
    void repaint(Control& control, const Rect& area) override;
    void controlDestroyed(Control& control) override;

    // What is on screen, for tests.
    const QImage& shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    Image* image_;
    QImage shown_;
};

} // namespace toolkit::qt
