#pragma once

#include <toolkit/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace toolkit {

// Why no picture of the desktop could be had: the kind and the facts it names, for the program
// to put in its user's words.
struct DesktopFailure {
    enum class Kind {
        // A display platform that cannot read the screen (platform).
        NotADesktop,
        NoScreen,
        NothingFromXServer,
        // The X server's picture (width x height) is not the screen's size (screenWidth x
        // screenHeight).
        WrongSizeFromXServer,
        NoSessionBus,
        NoPortal,
        PortalTurnedDown,
        NotAllowed,
        PortalFailed,
        PortalNoAnswer,
        PortalPictureUnreadable,
        PortalNoPicture,
        // The picture is there, but no monitor shows the part of the pane in `uncovered`.
        NotOnAnyMonitor,
    };
    Kind kind = Kind::NoScreen;
    std::string platform;
    int width = 0;
    int height = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    // What the window system said, for standard error only; may be empty.
    std::string detail;
    // The parts of the pane that no monitor shows (pane pixels), whatever the kind: where a
    // notice is to be read, it must lie elsewhere.
    std::vector<Rect> uncovered;
};

// The window system refused something the program needs to show itself. what() tells it in
// English for any catcher; the kind and facts are for the program's own words.
class WindowSystemRefusal : public std::runtime_error {
public:
    enum class Kind {
        // error: the system's error number.
        Window,
        Control,
    };

    static WindowSystemRefusal window(unsigned long error);
    static WindowSystemRefusal control(unsigned long error);

    Kind kind() const { return kind_; }
    unsigned long error() const { return error_; }

private:
    WindowSystemRefusal(const std::string& what, Kind kind, unsigned long error)
        : std::runtime_error(what), kind_(kind), error_(error) {}

    Kind kind_;
    unsigned long error_;
};

} // namespace toolkit
