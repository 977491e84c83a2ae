#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace phone_tool {

// Where the phone's window goes so that it and deskcar's 1280x1024 pane at the screen's
// top-left corner are both of use: beside the pane when the screen has room for it there,
// otherwise in a corner of the pane's visible part that leaves clear the car's start, the port
// selector and the "Exit" panel. In device pixels: `available` is the screen's area that
// windows may use, `frame` the window's size with its frame; the result is the frame's
// top-left corner.
QPoint phonePlacement(const QRect& available, const QSize& frame);

} // namespace phone_tool
