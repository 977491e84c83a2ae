#pragma once

#include <toolkit/platform.h>

#include <memory>

// The desktop backend of the system the benchmark is built for.
std::unique_ptr<toolkit::Platform> makeTimerPlatform(int& argc, char** argv);
