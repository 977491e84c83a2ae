#include "tcp_server.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

namespace toolkit::qt {

namespace {

// The address of the interface the default route leaves by. A UDP socket connected to an
// address only the default route covers (TEST-NET-1, which no network uses) is given that
// interface's address as its own; connecting a UDP socket sends nothing.
QHostAddress defaultRouteInterface() {
    QUdpSocket probe;
    probe.connectToHost(QHostAddress(QStringLiteral("192.0.2.1")), 9);
    if (!probe.waitForConnected(0) && probe.state() != QAbstractSocket::ConnectedState)
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress local = probe.localAddress();
    if (local.isNull() || local.protocol() != QAbstractSocket::IPv4Protocol)
        return QHostAddress(QHostAddress::LocalHost);
    return local;
}

// A numeric address as the user writes it: an IPv4 peer of an IPv4 socket, not "::ffff:...".
std::string numeric(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toStdString();
}

class QtTcpServer final : public TcpServer {
public:
    explicit QtTcpServer(Events events) : events_(std::move(events)) {
        // Queued: QTcpServer tells of each connection from inside its own accept loop, which
        // goes on while it holds fewer than its limit of pending ones (30). Taken from inside
        // it, they never reached the limit, and a flood that reconnected as fast as it was
        // dropped kept the loop there: no timer, no other socket's bytes and no deferred
        // deletion ran until it ended (every socket of it was held, hundreds of megabytes).
        // Taken a turn later, they come in batches of at most 30 between everything else.
        QObject::connect(
            &server_, &QTcpServer::pendingConnectionAvailable, &server_,
            [this] { acceptPending(); }, Qt::QueuedConnection);
        clock_.start();
        closeWait_.setSingleShot(true);
        QObject::connect(&closeWait_, &QTimer::timeout, [this] { closeWaitOver(); });
    }

    ~QtTcpServer() override {
        for (auto& [id, connection] : connections_)
            delete connection.socket.data();
        // Closings outlive the server, each with the rest of its wait.
        for (const Closing& closing : closings_) {
            if (QTcpSocket* socket = closing.socket) {
                const qint64 left = std::max<qint64>(0, closing.dueMs - clock_.elapsed());
                QTimer::singleShot(static_cast<int>(left), socket, [socket] { endWait(socket); });
            }
        }
    }

    bool listen(const QHostAddress& address, quint16 port) { return server_.listen(address, port); }
    QString failure() const { return server_.errorString(); }

    SocketAddress address() const override {
        return {numeric(server_.serverAddress()), server_.serverPort()};
    }

    std::string read(ConnectionId id, std::size_t most) override {
        QTcpSocket& socket = *connection(id).socket;
        // What the system holds and Qt has not fetched yet counts too: a head that has come
        // whole is read now, not a turn later (when its place may have gone to a newcomer).
        // What this tells of the socket waits for a later turn.
        if (socket.bytesAvailable() == 0) {
            const Dispatching inside(depth_);
            socket.waitForReadyRead(0);
        }
        const QByteArray bytes = socket.read(static_cast<qint64>(most));
        return bytes.toStdString();
    }

    void send(ConnectionId id, std::string_view bytes) override {
        connection(id).socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    std::size_t unsent(ConnectionId id) const override {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            throw std::logic_error("no such connection");
        return static_cast<std::size_t>(found->second.socket->bytesToWrite());
    }

    void closeAfterSending(ConnectionId id) override {
        QTcpSocket* socket = take(id);
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Whatever the peer still sends is read and thrown away, so that a peer that keeps
        // sending cannot fill our buffer and stall its own close.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        // One timer for every close wait, not one each: Qt keeps its timers in a sorted list,
        // and a flood of turned-away connections closed 14,000 a second held 70,000 of them,
        // each insertion a walk along that list.
        closings_.push_back({socket, clock_.elapsed() + closeWaitMs});
        if (!closeWait_.isActive())
            closeWait_.start(static_cast<int>(closeWaitMs));
        // Counted until its peer has taken everything, or the wait is over; the count may
        // outlive this server, as the socket does.
        ++*closing_;
        const auto done = [count = closing_, counted = std::make_shared<bool>(true)] {
            if (std::exchange(*counted, false))
                --*count;
        };
        QObject::connect(socket, &QTcpSocket::disconnected, done);
        QObject::connect(socket, &QObject::destroyed, done);
        // Into the system's buffer now, not at the loop's next turn: the program may be
        // closing, and the loop may not turn again.
        socket->flush();
        socket->disconnectFromHost();
    }

    void drop(ConnectionId id) override {
        QTcpSocket* socket = take(id);
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        socket->deleteLater();
    }

    void stopListening() override { server_.close(); }

    std::size_t closing() const override { return *closing_; }

private:
    struct Closing {
        QPointer<QTcpSocket> socket;
        qint64 dueMs;
    };

    static void endWait(QTcpSocket* socket) {
        socket->abort();
        socket->deleteLater();
    }

    // Closings are queued in the order they began and all wait as long, so the oldest is
    // always the next to end.
    void closeWaitOver() {
        const qint64 now = clock_.elapsed();
        while (!closings_.empty() &&
               (!closings_.front().socket || closings_.front().dueMs <= now)) {
            if (QTcpSocket* socket = closings_.front().socket)
                endWait(socket);
            closings_.pop_front();
        }
        if (!closings_.empty())
            closeWait_.start(static_cast<int>(closings_.front().dueMs - now));
    }

    struct Connection {
        QPointer<QTcpSocket> socket;
        bool peerGone = false;
        bool peerClosedTold = false;
        bool turnPending = false;
    };

    Connection& connection(ConnectionId id) {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            throw std::logic_error("no such connection");
        return found->second;
    }

    QTcpSocket* take(ConnectionId id) {
        QTcpSocket* socket = connection(id).socket;
        connections_.erase(id);
        return socket;
    }

    void acceptPending() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            const ConnectionId id = nextId_++;
            // Qt's own buffer is bounded: beyond it the bytes wait in the kernel, and a fast
            // sender is slowed by TCP rather than growing our memory.
            socket->setReadBufferSize(static_cast<qint64>(readBufferBytes));
            socket->setParent(nullptr);
            connections_[id] = Connection{socket};
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, id] { turnNow(id); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, id] {
                if (auto found = connections_.find(id); found != connections_.end()) {
                    found->second.peerGone = true;
                    turnSoon(id);
                }
            });
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                             [this, id](QAbstractSocket::SocketError error) {
                                 // The peer's close is told by `disconnected`, after its bytes;
                                 // a timeout is only read()'s look at the system finding nothing
                                 // there yet.
                                 if (error == QAbstractSocket::RemoteHostClosedError ||
                                     error == QAbstractSocket::SocketTimeoutError)
                                     return;
                                 if (auto found = connections_.find(id);
                                     found != connections_.end()) {
                                     found->second.peerGone = true;
                                     turnSoon(id);
                                 }
                             });
            const SocketAddress peer{numeric(socket->peerAddress()), socket->peerPort()};
            const SocketAddress local{numeric(socket->localAddress()), socket->localPort()};
            if (events_.accepted) {
                const Dispatching inside(depth_);
                events_.accepted(id, peer, local);
            }
            if (connections_.contains(id) && socket->bytesAvailable() > 0)
                turnNow(id);
        }
    }

    // Counts the owner's calls in progress: nothing is told of a socket inside one of them.
    struct Dispatching {
        int& depth;
        explicit Dispatching(int& d) : depth(d) { ++depth; }
        ~Dispatching() { --depth; }
    };

    // Bytes that came are told at once, unless the owner is busy with an event already.
    void turnNow(ConnectionId id) {
        if (depth_ == 0 && !connections_.at(id).turnPending)
            turn(id);
        else
            turnSoon(id);
    }

    // Qt says readyRead once for the bytes that came; the owner may leave some, so the turn
    // is queued behind whatever else waits and repeated while bytes are left.
    void turnSoon(ConnectionId id) {
        Connection& c = connections_.at(id);
        if (c.turnPending)
            return;
        c.turnPending = true;
        QTimer::singleShot(0, c.socket.data(), [this, id] { turn(id); });
    }

    void turn(ConnectionId id) {
        auto found = connections_.find(id);
        if (found == connections_.end())
            return;
        found->second.turnPending = false;
        const Dispatching inside(depth_);
        if (found->second.socket->bytesAvailable() > 0) {
            if (events_.readable)
                events_.readable(id);
            found = connections_.find(id);
            if (found != connections_.end() &&
                (found->second.socket->bytesAvailable() > 0 || found->second.peerGone))
                turnSoon(id);
            return;
        }
        if (found->second.peerGone && !found->second.peerClosedTold) {
            found->second.peerClosedTold = true;
            if (events_.peerClosed)
                events_.peerClosed(id);
        }
    }

    Events events_;
    QTcpServer server_;
    std::map<ConnectionId, Connection> connections_;
    std::deque<Closing> closings_;
    QTimer closeWait_;
    QElapsedTimer clock_;
    std::shared_ptr<std::size_t> closing_ = std::make_shared<std::size_t>(0);
    ConnectionId nextId_ = 1;
    int depth_ = 0;
};

} // namespace

std::string defaultRouteAddress() {
    return defaultRouteInterface().toString().toStdString();
}

ListenResult listenTcp(const ListenOn& where, TcpServer::Events events) {
    QHostAddress address;
    if (where.address.empty())
        address = defaultRouteInterface();
    else if (!address.setAddress(QString::fromStdString(where.address)))
        return {nullptr, "not a numeric address: " + where.address};
    auto server = std::make_unique<QtTcpServer>(std::move(events));
    if (!server->listen(address, where.port))
        return {nullptr, server->failure().toStdString()};
    return {std::move(server), {}};
}

} // namespace toolkit::qt
