#include <phone_tool/phone_placement.h>

#include <algorithm>
#include <array>

namespace phone_tool {

namespace {

// deskcar's pane, and what on it must stay in sight before the car first moves (see its main
// window's design).
const QRect pane(0, 0, 1280, 1024);
const std::array<QRect, 3> keepClear = {
    // The car, centred on 512,384, whatever its heading.
    QRect(QPoint(447, 319), QPoint(577, 449)),
    // The port selector's bubble, with its list and "Go !!".
    QRect(QPoint(355, 384), QPoint(502, 438)),
    // The key legend and "Exit".
    QRect(QPoint(8, 8), QPoint(263, 103)),
};
constexpr int gap = 8;

bool fits(const QRect& area, const QRect& window) {
    return area.contains(window);
}

bool leavesClear(const QRect& window) {
    for (const QRect& rect : keepClear) {
        if (window.intersects(rect))
            return false;
    }
    return true;
}

} // namespace

QPoint phonePlacement(const std::vector<QRect>& monitors, const QSize& frame) {
    if (monitors.empty())
        return {};
    for (const QRect& available : monitors) {
        const QRect besideRight(
            QPoint(std::max(available.left(), pane.right() + 1 + gap), available.top()), frame);
        if (fits(available, besideRight))
            return besideRight.topLeft();
    }
    for (const QRect& available : monitors) {
        const QRect below(
            QPoint(available.left(), std::max(available.top(), pane.bottom() + 1 + gap)), frame);
        if (fits(available, below))
            return below.topLeft();
    }

    // On the monitor the pane's corner is on, where the user looks.
    const QRect& available = monitors.front();
    const QRect visible = available.intersected(pane);
    const QRect corners[] = {
        QRect(QPoint(visible.right() + 1 - frame.width(), visible.top()), frame),
        QRect(QPoint(visible.right() + 1 - frame.width(), visible.bottom() + 1 - frame.height()),
              frame),
        QRect(QPoint(visible.left(), visible.bottom() + 1 - frame.height()), frame),
        QRect(visible.topLeft(), frame),
    };
    for (const QRect& corner : corners) {
        if (fits(visible, corner) && leavesClear(corner))
            return corner.topLeft();
    }
    // A screen too small for any clear place: the top-right corner, never past the top or
    // left edge, so that the title bar stays in reach.
    return {std::max(available.left(), available.right() + 1 - frame.width()), available.top()};
}

} // namespace phone_tool
