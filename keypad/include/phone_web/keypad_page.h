#pragma once

#include <string>
#include <string_view>

namespace phone_web {

// The keypad page, built into the program from keypad/page (its script and the script's HMAC
// library inlined), so that nothing of the file system is ever served.
struct KeypadPage {
    std::string_view html;
    // The content security policy's sources for the page's one inline script and style.
    std::string_view scriptSource;
    std::string_view styleSource;
};

const KeypadPage& keypadPage();

// The Content-Security-Policy the page is served with on `authority` ("<address>:<port>"): its
// own inline script and style and nothing else, and no connection but its own WebSocket.
std::string keypadPagePolicy(std::string_view authority);

} // namespace phone_web
