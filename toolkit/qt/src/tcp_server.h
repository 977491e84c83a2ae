#pragma once

#include <toolkit/tcp_server.h>

namespace toolkit::qt {

// A server on Qt's sockets, whose notifiers are part of the GUI thread's event loop.
ListenResult listenTcp(const ListenOn& where, TcpServer::Events events);

} // namespace toolkit::qt
