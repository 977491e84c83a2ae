/*
 * Covers none of the pixels, so the caller's one-by-one loop draws the whole run.
 */
#include "draw_run.h"

int drawRunWide(toolkit::Color*, const std::uint16_t*, int, const toolkit::Color*,
                const toolkit::Color*) {
    return 0;
}
