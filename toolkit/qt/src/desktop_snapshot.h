#pragma once

#include <toolkit/canvas.h>

#include <optional>
#include <string>

namespace toolkit::qt {

struct DesktopSnapshot {
    std::optional<Canvas> picture;
    // Why there is none, in words for the user.
    std::string failure;
};

// A picture of the desktop as the X server shows it, the size of the screen that holds the
// top-left corner. Call it before any window of the program is shown.
DesktopSnapshot takeDesktopSnapshot();

// What stands in for the desktop where no picture of it can be had: a calm, plain backdrop,
// at least `minWidth` x `minHeight` and the size of the screen.
Canvas plainDesktop(int minWidth, int minHeight);

} // namespace toolkit::qt
