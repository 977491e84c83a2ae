#pragma once

#include <cstdint>

namespace toolkit::qt {

// Converts a row of n pixels between the canvas's 0x00BBGGRR and Qt's 0xAARRGGBB where the
// processor has a fast way to, setting alpha (opaque) or clearing it; returns how many of the
// row's first pixels it converted, none where it has no such way. One file a processor family,
// chosen by the build.
int swapRedBlueRow(const std::uint32_t* from, std::uint32_t* to, int n, bool opaque);

} // namespace toolkit::qt
