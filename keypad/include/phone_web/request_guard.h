#pragma once

#include <phone_web/request_head.h>

#include <string>
#include <string_view>

namespace phone_web {

// What the keypad server does with a request. It serves two things: the page at "/" and its
// WebSocket at "/keys"; every other request is forbidden. No path holds the secret, which
// stays in the address's fragment: the page is public, and the WebSocket lets nothing through
// until the page has proven that it holds the secret (KeypadAuth).
class RequestGuard {
public:
    enum class Verdict {
        Page,       // send the page
        Keys,       // upgrade to the keypad's WebSocket
        Forbidden,  // 403 and nothing else
        BadRequest, // to "/keys", but a WebSocket handshake that breaks RFC 6455: 400
    };

    // `authority`: "<address>:<port>" as the connection reached the server ("[...]" around an
    // IPv6 address). The Host field must name exactly that, so that a name that resolves
    // here (DNS rebinding) reaches nothing; a WebSocket's Origin must be the page's own.
    static Verdict judge(const RequestHead& head, std::string_view authority);
};

} // namespace phone_web
