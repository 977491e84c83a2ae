#pragma once

#include <toolkit/canvas.h>

#include <cstdint>

// Where the car went once it is wholly off the pane: a small arrow at the pane's edge, at the
// edge point nearest the car, pointing at it. Nothing would show the way back otherwise, and
// at the top speed the car leaves the pane in under a second.
void drawOffPaneMarker(toolkit::Canvas& pane, std::int64_t carX, std::int64_t carY);
