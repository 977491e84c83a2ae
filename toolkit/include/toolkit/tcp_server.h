#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

using ConnectionId = std::uint64_t;

// A numeric address ("192.168.1.20", "127.0.0.1", "::1") and a port.
struct SocketAddress {
    std::string address;
    std::uint16_t port = 0;
    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// A listening TCP socket and its connections on the GUI thread's message loop: its events are
// messages like any other, so they run between timer ticks and inside a modal box's loop, and
// nothing here ever blocks.
//
// A connection's id is valid from `accepted` until the owner calls closeAfterSending() or
// drop(); after either the server calls nothing more for it and the owner must not name it
// again. Ids are never reused.
class TcpServer {
public:
    // A connection whose peer does not take what is left to send within this long after
    // closeAfterSending() is dropped: a peer that stopped reading must not hold it for ever.
    static constexpr std::int64_t closeWaitMs = 5000;
    // What a connection may have buffered unread in the backend before the backend stops
    // taking more from the network: a fast sender waits in its own kernel, not in our memory.
    static constexpr std::size_t readBufferBytes = 64 * 1024;

    struct Events {
        std::function<void(ConnectionId id, const SocketAddress& peer, const SocketAddress& local)>
            accepted;
        // Bytes wait to be read. The handler reads as much as it will take this turn; while
        // bytes are left, the event comes again on a later turn of the loop, so that one
        // connection cannot hold the loop.
        std::function<void(ConnectionId id)> readable;
        // The peer closed its end, or the connection broke, and every byte it sent has been
        // read. The id stays valid until the owner closes or drops it.
        std::function<void(ConnectionId id)> peerClosed;
    };

    virtual ~TcpServer() = default;

    // Where it listens.
    virtual SocketAddress address() const = 0;
    // Takes at most `most` of the bytes waiting; empty when none are.
    virtual std::string read(ConnectionId id, std::size_t most) = 0;
    // Queued, and sent as the peer takes it.
    virtual void send(ConnectionId id, std::string_view bytes) = 0;
    // Queued bytes the peer has not taken yet.
    virtual std::size_t unsent(ConnectionId id) const = 0;
    virtual void closeAfterSending(ConnectionId id) = 0;
    // Closes at once, dropping what is queued.
    virtual void drop(ConnectionId id) = 0;

    // Takes no more connections, and frees the port; the connections it has go on.
    virtual void stopListening() = 0;
    // Connections closed after sending whose peers have not taken everything yet. Each goes
    // once its peer has, or closeWaitMs after its close. Destroying the server may cut them
    // short: an owner that wants them to end well keeps the server until none is left.
    virtual std::size_t closing() const = 0;
};

// Where to listen. An empty address: the address of the interface the default route leaves
// by, so that phones on the same network reach it, else the loopback address. Port 0: any
// free one.
struct ListenOn {
    std::string address;
    std::uint16_t port = 0;
};

class CoreGuard;
// `events` as a backend's dispatch calls them: each through the guard, as every call from the
// dispatch into the program goes.
TcpServer::Events guardedEvents(CoreGuard& guard, TcpServer::Events events);

// A listening server, or why there is none in the system's words.
struct ListenResult {
    std::unique_ptr<TcpServer> server;
    std::string failure;
};

} // namespace toolkit
