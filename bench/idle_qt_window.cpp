// The baseline beside deskcar: a Qt Widgets window of the same size and place that does
// nothing at all. Its one colour lets a watcher see when it is on screen.
#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("idle_qt_window"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 1280, 1024);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x60, 0xA0));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    return QApplication::exec();
}
