#pragma once

#include <toolkit/canvas.h>
#include <toolkit/failures.h>

#include <QImage>
#include <QSize>
#include <optional>
#include <string>

namespace toolkit::qt {

struct DesktopSnapshot {
    std::optional<Canvas> picture;
    // Why there is none.
    DesktopFailure failure;
};

// A picture of the desktop, at least the top-left `pane` of it where the desktop reaches that
// far: from the X server in an X11 session, from the desktop's screenshot portal in a Wayland
// session. Call it before any window of the program is shown.
DesktopSnapshot takeDesktopSnapshot(QSize pane);

// The top-left `pane` of a screenshot of the whole desktop, in the pixels a window of the
// program covers. A desktop scaled by its compositor is pictured in its device pixels, more
// of them than `desktop` (its size as a window sees it) holds: that picture is scaled down.
QImage paneOfDesktop(const QImage& screenshot, QSize desktop, QSize pane);

// What stands in for the desktop where no picture of it can be had: a calm, plain backdrop,
// at least `pane` and the size of the screen, that says `notice` in one line where neither
// the car at its start nor the port selector nor the key legend covers it.
Canvas plainDesktop(QSize pane, const std::string& notice);

} // namespace toolkit::qt
