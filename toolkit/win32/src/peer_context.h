#pragma once

#include <toolkit/core_guard.h>

#include <windows.h>

namespace toolkit::win32 {

class PaintBuffer;

// What every window of the backend needs from the platform.
struct PeerContext {
    HINSTANCE instance = nullptr;
    CoreGuard* guard = nullptr;
    PaintBuffer* paintBuffer = nullptr;
    // Set when a window is told to repaint part of itself: the loop then knows a paint waits.
    bool* paintAsked = nullptr;
};

} // namespace toolkit::win32
