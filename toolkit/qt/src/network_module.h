#pragma once

#include <toolkit/tcp_server.h>

namespace toolkit::qt {

// What the network module exports under networkEntryName: listenTcp of tcp_server.h, its result
// handed back through `result` so that the name can have C linkage and be looked up.
using NetworkEntry = void (*)(const ListenOn& where, TcpServer::Events& events,
                              ListenResult& result);
inline constexpr const char* networkEntryName = "deskcarListenTcp";

// listenTcp of tcp_server.h through the module that lies beside the program, loaded at the first
// call; without it, a result that names why it could not be loaded.
ListenResult listenTcpThroughModule(const ListenOn& where, TcpServer::Events events);

} // namespace toolkit::qt
