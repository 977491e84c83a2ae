#pragma once

#include <QWidget>

namespace phone_tool {

// Keeps the phone's window above deskcar's. deskcar's borderless window fills a 1280x1024
// screen, and window managers stack such a window as a full-screen one while it has the
// keyboard: above windows that ask to stay on top. Only a window transient for it stays above
// it then. On X11 this finds deskcar's most recent window by its class and makes `window`
// transient for it; where windows cannot name other programs' windows (Wayland) it does
// nothing. Call after `window` is shown: showing it resets what it is transient for. It may be
// called again, while `window` is shown, until deskcar's window is there.
// Returns whether deskcar's window was found.
bool stayAboveDeskcar(QWidget& window);

} // namespace phone_tool
