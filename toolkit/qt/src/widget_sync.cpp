/*
 * Copies a control's state one way, into the widget that shows it. Geometry, visibility and font
 * are compared first, so a repeated sync leaves them alone.
 */
#include "widget_sync.h"

#include "conversions.h"

namespace toolkit::qt {

void syncPlacement(QWidget& widget, const Control& control) {
    const QRect bounds = toQRect(control.BoundsRect());
    if (widget.geometry() != bounds)
        widget.setGeometry(bounds);
    widget.setEnabled(control.Enabled());
    // Equal means the two disagree: hidden yet wanted, or shown yet unwanted. isHidden() holds the
    // widget's own state, while isVisible() would also be false under a hidden parent.
    if (widget.isHidden() == control.Visible())
        widget.setVisible(control.Visible());
}

void syncFont(QWidget& widget, const Control& control,
              std::initializer_list<QPalette::ColorRole> textRoles) {
    const QFont font = toQFont(control.Font());
    if (widget.font() != font)
        widget.setFont(font);
    QPalette palette = widget.palette();
    for (const QPalette::ColorRole role : textRoles)
        palette.setColor(role, toQColor(control.Font().Color));
    widget.setPalette(palette);
}

void syncBackground(QWidget& widget, const Control& control, QPalette::ColorRole role) {
    QPalette palette = widget.palette();
    palette.setColor(role, toQColor(control.Color()));
    widget.setPalette(palette);
}

} // namespace toolkit::qt
