#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace phone_tool {

// Where the phone's window goes so that it and deskcar's 1280x1024 pane at the desktop's
// top-left corner are both of use: beside the pane (to its right, else below it) on a monitor
// that has room for it there, otherwise in a corner of the pane's visible part that leaves
// clear the car's start, the port selector and the "Exit" panel. In device pixels: `monitors`
// are the areas of the monitors that windows may use, the one at the desktop's top-left
// corner first; `frame` is the window's size with its frame; the result is the frame's
// top-left corner.
QPoint phonePlacement(const std::vector<QRect>& monitors, const QSize& frame);

} // namespace phone_tool
