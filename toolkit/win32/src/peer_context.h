#pragma once

#include <toolkit/core_guard.h>

#include <windows.h>

namespace toolkit::win32 {

// What every window of the backend needs from the platform.
struct PeerContext {
    HINSTANCE instance = nullptr;
    CoreGuard* guard = nullptr;
};

} // namespace toolkit::win32
