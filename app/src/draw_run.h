#pragma once

#include <toolkit/types.h>

#include <cstdint>

// The car's pixels along one pane row: row[k] becomes shown[at[k]] wherever mask[at[k]] is
// set, for as many of the n pixels as the processor's wide steps cover; returns that count,
// and the caller draws the rest one by one. Where there are no wide steps it returns 0.
int drawRunWide(toolkit::Color* row, const std::uint16_t* at, int n, const toolkit::Color* mask,
                const toolkit::Color* shown);
