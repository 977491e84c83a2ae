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
    // Why there is none, or, with a picture, the parts of it no monitor shows
    // (NotOnAnyMonitor, when there are any).
    DesktopFailure failure;
};

// A picture of the desktop under the top-left `pane`, exactly the pane's size, black where no
// monitor lies: from the X server in an X11 session, from the desktop's screenshot portal in a
// Wayland session. Call it before any window of the program is shown.
DesktopSnapshot takeDesktopSnapshot(QSize pane);

// The top-left `pane` of a screenshot of the whole desktop, in the pixels a window of the
// program covers. A desktop scaled by its compositor is pictured in its device pixels, more
// of them than `desktop` (its size as a window sees it) holds: that picture is scaled down.
QImage paneOfDesktop(const QImage& screenshot, QSize desktop, QSize pane);

} // namespace toolkit::qt
