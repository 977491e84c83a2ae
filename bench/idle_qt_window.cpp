// The baseline beside deskcar: a Qt Widgets window of the same size and place that does
// nothing at all. Its one colour lets a watcher see when it is on screen.
//
// With the argument "button" it also holds one push button with a caption, where a start-up
// watcher looks: what any window that shows text pays for the font system on top of the idle
// window's start.
#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    const bool button = argc > 1 && std::strcmp(argv[1], "button") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("idle_qt_window"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 1280, 1024);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x60, 0xA0));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    if (button)
        (new QPushButton(QStringLiteral("Go !!"), &window))->setGeometry(482, 372, 60, 25);
    window.show();
    return QApplication::exec();
}
