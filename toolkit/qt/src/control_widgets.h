#pragma once

#include <toolkit/control.h>
#include <toolkit/core_guard.h>

#include <QWidget>

namespace toolkit::qt {

// Gives every control under `parent` (a form or a panel), and theirs in turn, its widget as a
// child of `parentWidget`. Qt stacks sibling widgets in the order they are created.
void createControlWidgets(Control& parent, QWidget& parentWidget, CoreGuard& guard);

} // namespace toolkit::qt
