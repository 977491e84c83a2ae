/*
 * Takes a picture of the desktop under the top-left pane and fits it to exactly the pane's size.
 * The platform and session decide the source: the screenshot portal in a Wayland session, the X
 * server's root window otherwise. Either path gives back a canvas or a failure kind with its
 * details. The entry point then pads the canvas, blackens what no monitor shows and records those
 * parts. Screen geometry from Qt is multiplied by the device pixel ratio first, so that it can be
 * compared with the pane's pixels.
 */
#include "desktop_snapshot.h"

#include "conversions.h"
#include "screenshot_portal.h"
#include "x11_grab.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace toolkit::qt {

namespace {

// Falls back to the primary screen when no monitor covers (0, 0), as in a layout with a gap at its
// corner. The result is still null when there is no screen at all, so callers check it.
QScreen* screenAtOrigin() {
    QScreen* screen = QGuiApplication::screenAt(QPoint(0, 0));
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// Either variable is enough. This asks about the session, not about the program's own platform: a
// program on xcb inside a Wayland session gets true as well.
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
    // Reached when the portal names no failure and yet there is no picture.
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
    // Without a screen this stays an invalid size, which makes paneOfDesktop crop the picture
    // unscaled.
    QSize desktop;
    if (QScreen* screen = screenAtOrigin())
        desktop = screen->virtualGeometry().size() * screen->devicePixelRatio();
    return {toCanvas(paneOfDesktop(*shot.picture, desktop, pane)), {}};
}

// The root window's pixels under the pane, whatever monitors lie there: only the pane's, so
// that what the program holds does not grow with the screen.
DesktopSnapshot fromXServer(QScreen& screen, QSize pane) {
    const qreal ratio = screen.devicePixelRatio();
    const QRect root(screen.virtualGeometry().topLeft() * ratio,
                     screen.virtualGeometry().size() * ratio);
    // Only pixels that exist in the root can be asked for: a pane of 1024x768 on a root of 800x600
    // at the origin gives an area of 800x600, and paneSized fills the rest later.
    const QRect area = QRect(QPoint(0, 0), pane).intersected(root);
    if (area.isEmpty())
        return failed(DesktopFailure::Kind::NothingFromXServer);
    if (std::optional<Canvas> picture = grabX11Root(area))
        return {std::move(picture), {}};
    // Qt's own grab is the second choice, tried only when grabX11Root gives nothing.
    const QPixmap grab = screen.grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (grab.isNull() || grab.size().isEmpty())
        return failed(DesktopFailure::Kind::NothingFromXServer);
    // A picture of another size would not match the pane pixel for pixel, so it is turned down,
    // and both sizes go into the failure.
    if (grab.size() != area.size()) {
        DesktopSnapshot snapshot = failed(DesktopFailure::Kind::WrongSizeFromXServer);
        snapshot.failure.width = grab.width();
        snapshot.failure.height = grab.height();
        snapshot.failure.screenWidth = area.width();
        snapshot.failure.screenHeight = area.height();
        return snapshot;
    }
    return {toCanvas(grab.toImage()), {}};
}

// The parts of the pane that no monitor shows, in the pane's pixels.
std::vector<Rect> uncoveredParts(QSize pane) {
    // Starts as the whole pane and loses each monitor in turn. A pane of 1000x800 over a single
    // 800x600 monitor at the origin leaves two parts: 200x600 at (800, 0) and 1000x200 at (0,
    // 600).
    QRegion left(QRect(QPoint(0, 0), pane));
    for (QScreen* screen : QGuiApplication::screens()) {
        const qreal ratio = screen->devicePixelRatio();
        left -= QRect(screen->geometry().topLeft() * ratio, screen->geometry().size() * ratio);
    }
    std::vector<Rect> parts;
    for (const QRect& r : left)
        parts.push_back(Rect::ofSize(r.x(), r.y(), r.width(), r.height()));
    return parts;
}

// Exactly the pane: what the picture does not reach stays black.
Canvas paneSized(std::optional<Canvas> picture, QSize pane) {
    if (picture && picture->Width() == pane.width() && picture->Height() == pane.height())
        return std::move(*picture);
    Canvas whole(pane.width(), pane.height());
    if (picture)
        whole.BlockCopy(0, 0, picture->Width(), picture->Height(), *picture, 0, 0);
    return whole;
}

} // namespace

namespace {

DesktopSnapshot pictureOfDesktop(QSize pane) {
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
    return fromXServer(*screen, pane);
}

} // namespace

DesktopSnapshot takeDesktopSnapshot(QSize pane) {
    DesktopSnapshot snapshot = pictureOfDesktop(pane);
    std::vector<Rect> uncovered = uncoveredParts(pane);
    if (snapshot.picture) {
        snapshot.picture = paneSized(std::move(snapshot.picture), pane);
        if (uncovered.empty())
            return snapshot;
        for (const Rect& part : uncovered)
            for (int y = part.top; y < part.bottom; ++y)
                std::fill_n(snapshot.picture->ScanLineToWrite(y) + part.left, part.width(),
                            clBlack);
        for (const Rect& part : uncovered)
            snapshot.picture->MarkWritten(part);
        // The failure kind is set here although there is a picture, so callers must test the
        // picture itself to know whether there is one.
        snapshot.failure.kind = DesktopFailure::Kind::NotOnAnyMonitor;
    }
    // Also reached without a picture; the kind then remains the reason it could not be taken.
    snapshot.failure.uncovered = std::move(uncovered);
    return snapshot;
}

QImage paneOfDesktop(const QImage& screenshot, QSize desktop, QSize pane) {
    QImage part;
    if (desktop.isValid() && screenshot.width() > desktop.width() &&
        screenshot.height() > desktop.height()) {
        // With a desktop of 1920x1080 and a screenshot of 2880x1620 the factor is 1.5: a pane of
        // 1024x768 is cut out as 1536x1152 and scaled down to 1024x768. The width's factor serves
        // for both directions.
        const double factor = static_cast<double>(screenshot.width()) / desktop.width();
        const QSize covered(
            std::min(screenshot.width(), static_cast<int>(std::ceil(pane.width() * factor))),
            std::min(screenshot.height(), static_cast<int>(std::ceil(pane.height() * factor))));
        // Where the pane reaches beyond the desktop, the result shrinks with the cut instead of
        // being stretched: in the same example a pane 2000 wide is cut at 2880 and shown 1920
        // wide.
        const QSize shown(std::min(pane.width(), static_cast<int>(covered.width() / factor)),
                          std::min(pane.height(), static_cast<int>(covered.height() / factor)));
        part = screenshot.copy(QRect(QPoint(0, 0), covered))
                   .scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Without the intersection copy() would pad the part beyond the screenshot itself; this
        // way the result may be smaller than the pane.
        part = screenshot.copy(QRect(QPoint(0, 0), pane).intersected(screenshot.rect()));
    }
    return part.convertToFormat(QImage::Format_RGB32);
}

} // namespace toolkit::qt
