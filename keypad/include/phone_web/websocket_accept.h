#pragma once

#include <phone_web/keypad_crypto.h>

#include <string>
#include <string_view>

namespace phone_web {

// The handshake's answer to a client's Sec-WebSocket-Key (RFC 6455 4.2.2): base64 of the
// SHA-1 of the key and the protocol's fixed GUID. It proves nothing of anyone's secret; it
// only shows the client that the server speaks WebSocket.
std::string webSocketAccept(std::string_view key, const Sha1& sha1);

} // namespace phone_web
