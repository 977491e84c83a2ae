#include "network_module.h"
#include "tcp_server.h"

#include <type_traits>
#include <utility>

extern "C" __attribute__((visibility("default"))) void
deskcarListenTcp(const toolkit::ListenOn& where, toolkit::TcpServer::Events& events,
                 toolkit::ListenResult& result) {
    result = toolkit::qt::listenTcp(where, std::move(events));
}

// The loader names the entry by a string; a mismatch would only show as a failure to listen.
static_assert(std::is_same_v<decltype(&deskcarListenTcp), toolkit::qt::NetworkEntry>);
