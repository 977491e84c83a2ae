#pragma once

#include <toolkit/control.h>

#include <QPalette>
#include <QWidget>

// What every control's widget mirrors from its control.
namespace toolkit::qt {

// Position and size in the parent's client area, enabled state and visibility.
void syncPlacement(QWidget& widget, const Control& control);

// The control's font, its colour given to `textRoles`.
void syncFont(QWidget& widget, const Control& control,
              std::initializer_list<QPalette::ColorRole> textRoles);

// The control's colour given to `role`, filled in behind the widget's content.
void syncBackground(QWidget& widget, const Control& control, QPalette::ColorRole role);

} // namespace toolkit::qt
