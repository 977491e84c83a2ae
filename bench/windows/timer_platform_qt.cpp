/*
 * Builds the timer benchmark's platform on Qt, forwarding the caller's command line.
 */
#include "timer_platform.h"

#include <toolkit/qt/qt_platform.h>

std::unique_ptr<toolkit::Platform> makeTimerPlatform(int& argc, char** argv) {
    return std::make_unique<toolkit::qt::QtPlatform>(argc, argv);
}
