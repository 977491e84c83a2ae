#pragma once

#include <string>

namespace toolkit::qt {

// Who a program is to the desktop. An empty member leaves Qt's own choice.
struct AppIdentity {
    // The desktop entry's file name without ".desktop": the window class (both of its parts)
    // and the Wayland application id, which docks and task switchers match to the entry.
    std::string id;
    // The name the user knows: message boxes' titles and the program's lines on standard error.
    // Window captions stay as the program sets them.
    std::string name;
};

} // namespace toolkit::qt
