#include <toolkit/core_guard.h>
#include <toolkit/tcp_server.h>

namespace toolkit {

TcpServer::Events guardedEvents(CoreGuard& guard, TcpServer::Events events) {
    TcpServer::Events guarded;
    if (events.accepted)
        guarded.accepted = [&guard, f = std::move(events.accepted)](ConnectionId id,
                                                                    const SocketAddress& peer,
                                                                    const SocketAddress& local) {
            guard.call([&] { f(id, peer, local); });
        };
    if (events.readable)
        guarded.readable = [&guard, f = std::move(events.readable)](ConnectionId id) {
            guard.call([&] { f(id); });
        };
    if (events.peerClosed)
        guarded.peerClosed = [&guard, f = std::move(events.peerClosed)](ConnectionId id) {
            guard.call([&] { f(id); });
        };
    return guarded;
}

} // namespace toolkit
