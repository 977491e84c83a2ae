#pragma once

#include <toolkit/canvas.h>

#include <QRect>
#include <optional>

namespace toolkit::qt {

// The pixels of `area` (device pixels) of the X screen's root window, asked of the X server
// directly. None where the platform is not X11, the server's pixels are not 32-bit true colour
// with 8-bit channels, or the server refuses: Qt's own grab then stands in.
std::optional<Canvas> grabX11Root(const QRect& area);

} // namespace toolkit::qt
