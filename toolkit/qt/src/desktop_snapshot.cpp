#include "desktop_snapshot.h"

#include "conversions.h"
#include "screenshot_portal.h"
#include "x11_grab.h"

#include <QDBusConnection>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

namespace toolkit::qt {

namespace {

// Where the notice of a missing picture is written: just below the key legend (8..264,
// 8..104), far above the car's start (512,384) and the port selector (355..502, 384..438), and
// at the top of the screen, which even a small display shows.
constexpr int noticeLeft = 12;
constexpr int noticeTop = 112;
constexpr int noticePixelSize = 14;

QScreen* screenAtOrigin() {
    QScreen* screen = QGuiApplication::screenAt(QPoint(0, 0));
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

bool underWayland() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE") == "wayland";
}

DesktopFailure::Kind portalFailureKind(PortalFailure failure) {
    switch (failure) {
    case PortalFailure::NoBus:
        return DesktopFailure::Kind::NoSessionBus;
    case PortalFailure::NoPortal:
        return DesktopFailure::Kind::NoPortal;
    case PortalFailure::CallFailed:
        return DesktopFailure::Kind::PortalTurnedDown;
    case PortalFailure::Refused:
        return DesktopFailure::Kind::NotAllowed;
    case PortalFailure::Failed:
        return DesktopFailure::Kind::PortalFailed;
    case PortalFailure::NoAnswer:
        return DesktopFailure::Kind::PortalNoAnswer;
    case PortalFailure::Unreadable:
        return DesktopFailure::Kind::PortalPictureUnreadable;
    case PortalFailure::None:
        break;
    }
    return DesktopFailure::Kind::PortalNoPicture;
}

DesktopSnapshot failed(DesktopFailure::Kind kind) {
    DesktopSnapshot snapshot;
    snapshot.failure.kind = kind;
    return snapshot;
}

DesktopSnapshot throughPortal(QSize pane) {
    PortalScreenshot shot = ScreenshotPortal::take(QDBusConnection::sessionBus());
    if (!shot.picture) {
        DesktopSnapshot snapshot = failed(portalFailureKind(shot.failure));
        snapshot.failure.detail = shot.detail.toStdString();
        return snapshot;
    }
    QSize desktop;
    if (QScreen* screen = screenAtOrigin())
        desktop = screen->virtualGeometry().size() * screen->devicePixelRatio();
    return {toCanvas(paneOfDesktop(*shot.picture, desktop, pane)), {}};
}

DesktopSnapshot fromXServer(QScreen& screen) {
    const qreal ratio = screen.devicePixelRatio();
    if (std::optional<Canvas> picture = grabX11Root(
            QRect(screen.geometry().topLeft() * ratio, screen.geometry().size() * ratio)))
        return {std::move(picture), {}};
    const QPixmap grab = screen.grabWindow(0);
    const QSize expected = screen.geometry().size() * screen.devicePixelRatio();
    if (grab.isNull() || grab.size().isEmpty())
        return failed(DesktopFailure::Kind::NothingFromXServer);
    if (grab.size() != expected) {
        DesktopSnapshot snapshot = failed(DesktopFailure::Kind::WrongSizeFromXServer);
        snapshot.failure.width = grab.width();
        snapshot.failure.height = grab.height();
        snapshot.failure.screenWidth = expected.width();
        snapshot.failure.screenHeight = expected.height();
        return snapshot;
    }
    return {toCanvas(grab.toImage()), {}};
}

} // namespace

DesktopSnapshot takeDesktopSnapshot(QSize pane) {
    const QString platform = QGuiApplication::platformName();
    // Only the X11 and Wayland platforms belong to a desktop that can be pictured; the others
    // (offscreen, VNC, framebuffers) would hand over a picture of nothing but the program's
    // own windows.
    const bool x11 = platform == QStringLiteral("xcb");
    if (!x11 && !platform.startsWith(QStringLiteral("wayland"))) {
        DesktopSnapshot snapshot = failed(DesktopFailure::Kind::NotADesktop);
        snapshot.failure.platform = platform.toStdString();
        return snapshot;
    }
    // In a Wayland session the X server is only a guest whose root window holds nothing of
    // the desktop (black, or black with the guest's own windows on it): only the portal sees
    // the screen there.
    if (underWayland())
        return throughPortal(pane);
    QScreen* screen = screenAtOrigin();
    if (screen == nullptr)
        return failed(DesktopFailure::Kind::NoScreen);
    return fromXServer(*screen);
}

QImage paneOfDesktop(const QImage& screenshot, QSize desktop, QSize pane) {
    QImage part;
    if (desktop.isValid() && screenshot.width() > desktop.width() &&
        screenshot.height() > desktop.height()) {
        const double factor = static_cast<double>(screenshot.width()) / desktop.width();
        const QSize covered(
            std::min(screenshot.width(), static_cast<int>(std::ceil(pane.width() * factor))),
            std::min(screenshot.height(), static_cast<int>(std::ceil(pane.height() * factor))));
        const QSize shown(std::min(pane.width(), static_cast<int>(covered.width() / factor)),
                          std::min(pane.height(), static_cast<int>(covered.height() / factor)));
        part = screenshot.copy(QRect(QPoint(0, 0), covered))
                   .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        part = screenshot.copy(QRect(QPoint(0, 0), pane).intersected(screenshot.rect()));
    }
    return part.convertToFormat(QImage::Format_RGB32);
}

Canvas plainDesktop(QSize pane, const std::string& notice) {
    QSize screenSize;
    if (QScreen* screen = screenAtOrigin())
        screenSize = screen->geometry().size() * screen->devicePixelRatio();
    const QSize size = pane.expandedTo(screenSize);

    // A slate-blue wash, darker towards the bottom: plainly a backdrop, not a broken screen.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const int shade = size.height() > 1 ? y * 48 / (size.height() - 1) : 0;
        const QRgb color = qRgb(70 - shade / 2, 110 - shade, 150 - shade);
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::fill(line, line + size.width(), color);
    }

    // The program's words may be Chinese: in their traditional forms, as its controls draw them.
    QFont font = withChineseFallback(QFont(QStringLiteral("DejaVu Sans")));
    font.setPixelSize(noticePixelSize);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Within what a small display shows of the pane.
    const int visibleWidth =
        (screenSize.isValid() ? std::min(pane.width(), screenSize.width()) : pane.width()) -
        2 * noticeLeft;
    const QString line = metrics.elidedText(toQString(notice), Qt::ElideRight, visibleWidth);
    QPainter painter(&picture);
    painter.setFont(font);
    const int baseline = noticeTop + metrics.ascent();
    painter.setPen(QColor(20, 30, 45));
    painter.drawText(noticeLeft + 1, baseline + 1, line);
    painter.setPen(Qt::white);
    painter.drawText(noticeLeft, baseline, line);
    painter.end();
    return toCanvas(picture);
}

} // namespace toolkit::qt
