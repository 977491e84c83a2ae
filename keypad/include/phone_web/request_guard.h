#pragma once

#include <phone_web/request_head.h>

#include <string>
#include <string_view>

namespace phone_web {

// What the keypad server does with a request. It serves two things: the page at "/" (its
// content is public: the secret stays in the address's fragment, which browsers never send)
// and its WebSocket at "/keys", where the page proves that it holds the secret; every other
// request is forbidden.
class RequestGuard {
public:
    enum class Verdict {
        Page,       // send the page
        Keys,       // upgrade to the keypad's WebSocket
        Forbidden,  // 403 and nothing else
        BadRequest, // at "/keys", but a WebSocket handshake that breaks RFC 6455: 400
    };

    // `authority`: "<address>:<port>" as the connection reached the server ("[...]" around an
    // IPv6 address). The Host field must name exactly that, so that a name that resolves
    // here (DNS rebinding) reaches nothing; a WebSocket's Origin must be the page's own.
    Verdict judge(const RequestHead& head, std::string_view authority) const;
};

} // namespace phone_web
