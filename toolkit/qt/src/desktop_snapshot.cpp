#include "desktop_snapshot.h"

#include "conversions.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

namespace toolkit::qt {

namespace {

QScreen* screenAtOrigin() {
    QScreen* screen = QGuiApplication::screenAt(QPoint(0, 0));
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

bool allBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [](QRgb p) { return (p & 0xFFFFFFu) != 0; }))
            return false;
    }
    return true;
}

bool underWayland() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

DesktopSnapshot takeDesktopSnapshot() {
    const QString platform = QGuiApplication::platformName();
    // Only the X11 platform reads back what the display shows; the others (offscreen, VNC,
    // framebuffers) would hand over a picture of nothing but the program's own windows.
    if (platform != QStringLiteral("xcb"))
        return {std::nullopt,
                "the \"" + platform.toStdString() + "\" display platform cannot read the screen"};
    QScreen* screen = screenAtOrigin();
    if (screen == nullptr)
        return {std::nullopt, "there is no screen"};

    const QPixmap grab = screen->grabWindow(0);
    const QSize expected = screen->geometry().size() * screen->devicePixelRatio();
    if (grab.isNull() || grab.size().isEmpty())
        return {std::nullopt, "the X server returned nothing"};
    if (grab.size() != expected)
        return {std::nullopt, "the X server returned " + std::to_string(grab.width()) + "x" +
                                  std::to_string(grab.height()) + " pixels for a " +
                                  std::to_string(expected.width()) + "x" +
                                  std::to_string(expected.height()) + " screen"};

    const QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32);
    // A black desktop is a real possibility on X11. Under Wayland, though, the X11 server is
    // only a guest whose root window holds nothing: its all-black picture is no snapshot.
    if (underWayland() && allBlack(image))
        return {std::nullopt, "in a Wayland session the X server reads the desktop as black"};
    return {toCanvas(image), {}};
}

Canvas plainDesktop(int minWidth, int minHeight) {
    int width = minWidth;
    int height = minHeight;
    if (QScreen* screen = screenAtOrigin()) {
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        width = std::max(width, size.width());
        height = std::max(height, size.height());
    }
    // A slate-blue wash, darker towards the bottom: plainly a backdrop, not a broken screen.
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y) {
        const int shade = height > 1 ? y * 48 / (height - 1) : 0;
        const Colour colour = rgb(70 - shade / 2, 110 - shade, 150 - shade);
        for (int x = 0; x < width; ++x)
            canvas.SetPixel(x, y, colour);
    }
    return canvas;
}

} // namespace toolkit::qt
