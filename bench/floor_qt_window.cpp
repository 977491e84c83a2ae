// The least a window can do to show deskcar's drive: a Qt Widgets window of deskcar's size that
// repaints the car's old and new boxes (131x131 each) 50 times a second and does nothing else.
// The box circles as the car does at speed 3 (10 pixels a step, 5 degrees a step) and is
// painted as an image over a picture, so the window pays for what deskcar's pane pays for and
// no more. Driving deskcar costs at least what this costs.
//
// Usage: floor_qt_window [FRAMES]   (FRAMES: end after that many frames; default: never)
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr int boxSize = 131;

class FloorWindow : public QWidget {
public:
    explicit FloorWindow(long frames) : framesLeft_(frames) {
        setWindowTitle(QStringLiteral("floor_qt_window"));
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(0, 0, 1280, 1024);
        setAttribute(Qt::WA_OpaquePaintEvent);
        background_ = QImage(1280, 1024, QImage::Format_RGB32);
        background_.fill(QColor(0x20, 0x60, 0xA0));
        car_ = QImage(boxSize, boxSize, QImage::Format_RGB32);
        car_.fill(QColor(0xC0, 0x30, 0x30));
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start(20);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        for (const QRect& r : event->region()) {
            painter.drawImage(r, background_, r);
            const QRect car = r & box_;
            if (!car.isEmpty())
                painter.drawImage(car, car_, car.translated(-box_.topLeft()));
        }
    }

private:
    // Not inlined: the instruction count finds the frames by its calls.
    [[gnu::noinline]] void step() {
        const QRect old = box_;
        heading_ += 5;
        const double a = heading_ * std::numbers::pi / 180;
        x_ += 10 * std::sin(a);
        y_ += 10 * std::cos(a);
        box_ = QRect(static_cast<int>(x_) - boxSize / 2, static_cast<int>(y_) - boxSize / 2,
                     boxSize, boxSize);
        update(old);
        update(box_);
        if (framesLeft_ > 0 && --framesLeft_ == 0)
            QApplication::quit();
    }

    QImage background_;
    QImage car_;
    QTimer timer_;
    double x_ = 512;
    double y_ = 384;
    int heading_ = 0;
    QRect box_{512 - boxSize / 2, 384 - boxSize / 2, boxSize, boxSize};
    long framesLeft_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FloorWindow window(argc > 1 ? std::atol(argv[1]) : 0);
    window.show();
    return QApplication::exec();
}
