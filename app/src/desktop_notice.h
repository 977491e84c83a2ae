#pragma once

#include <toolkit/application.h>
#include <toolkit/canvas.h>
#include <toolkit/failures.h>

// Where the desktop's picture lacks something, a calm, plain backdrop stands in (the whole
// pane when there is no picture at all, else the parts no monitor shows) and one line on it
// says why: the user may have started the program from a menu and never see standard error.
void drawDesktopNotice(toolkit::Application& app, toolkit::Canvas& picture,
                       const toolkit::DesktopFailure& failure);
