#pragma once

#include <functional>
#include <string>

namespace smartphone {

// What the user is shown of the keypad page: while the inside phone's port is held, the page's
// address (or why there is none), and which device holds the keypad.
class KeypadView {
public:
    struct State {
        // "http://HOST:PORT/#SECRET"; empty while no page is served.
        std::string address;
        // Why no page could be served, in the system's words; empty otherwise.
        std::string failure;
        // The device that holds the keypad, e.g. "Android phone 192.168.1.23"; empty while
        // none does.
        std::string controllerDevice;
        friend bool operator==(const State&, const State&) = default;
    };

    virtual ~KeypadView() = default;
    virtual State state() const = 0;
    // The state changed.
    std::function<void()> changed;
};

} // namespace smartphone
