/*
 * Builds the timer benchmark's platform on Win32, ignoring the command line.
 */
#include "timer_platform.h"

#include <toolkit/win32/win32_platform.h>

std::unique_ptr<toolkit::Platform> makeTimerPlatform(int&, char**) {
    return std::make_unique<toolkit::win32::Win32Platform>();
}
