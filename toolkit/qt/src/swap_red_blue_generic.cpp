#include "swap_red_blue.h"

namespace toolkit::qt {

// No shortcut here: the callers' own loops convert every pixel.
int swapRedBlueRow(const std::uint32_t*, std::uint32_t*, int, bool) {
    return 0;
}

} // namespace toolkit::qt
