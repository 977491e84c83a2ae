#pragma once

#include <toolkit/canvas.h>

// The main window's four bitmaps, built into the program.
namespace assets {

// The car seen from above, front to the right, on black: 119x54, lamps off and on.
toolkit::Canvas carOff();
toolkit::Canvas carOn();
// The port selector's speech bubble on black: 147x54.
toolkit::Canvas connectBubble();
// The key legend: 252x92.
toolkit::Canvas keyLegend();

} // namespace assets
