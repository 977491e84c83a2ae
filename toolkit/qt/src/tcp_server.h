#pragma once

#include <toolkit/tcp_server.h>

#include <string>

namespace toolkit::qt {

// The numeric IPv4 address of the interface the default route leaves by; the loopback address
// without a default route.
std::string defaultRouteAddress();

// A server on Qt's sockets, whose notifiers are part of the GUI thread's event loop.
ListenResult listenTcp(const ListenOn& where, TcpServer::Events events);

} // namespace toolkit::qt
