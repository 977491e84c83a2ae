#pragma once

#include <toolkit/tcp_server.h>

#include <windows.h>

namespace toolkit::win32 {

// A server on non-blocking Winsock sockets whose events (WSAAsyncSelect) arrive as messages of
// a message-only window, so they are dispatched by every loop of the GUI thread, a message
// box's included, as the timers' are.
ListenResult listenTcp(HINSTANCE instance, const ListenOn& where, TcpServer::Events events);

} // namespace toolkit::win32
