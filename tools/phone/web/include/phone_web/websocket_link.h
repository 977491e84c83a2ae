#pragma once

#include <phone_web/websocket_frames.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <string_view>

class QTcpSocket;

namespace phone_web {

// One WebSocket connection, its handshake done: the client's messages out of the bytes that
// come, the server's frames onto the socket, the closing handshake, and a bound on what is
// waiting to be sent, so that a client that sends and never reads cannot make the server
// hold its answers without end. The link owns its socket and deletes itself once the
// connection is over.
class WebSocketLink : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxUnsentBytes = 64 * 1024;
    // How long a client has to answer a close frame with its own.
    static constexpr int closeWaitMs = 1000;

    WebSocketLink(QTcpSocket* socket, std::size_t maxMessageBytes, QObject* parent);

    // Reads what came with the handshake; from now on messages are received.
    void start();
    void send(WebSocketReader::Kind kind, std::string_view payload);
    // Starts the closing handshake: nothing more is received or sent.
    void close(std::uint16_t code, std::string_view reason);
    // Hands what is queued to the system, for a process about to end.
    void flush();
    void abort();

    bool isOpen() const { return state_ == State::Open; }
    // Why the link is no longer open: the code it was closed with, by either side; 1006 when
    // the connection dropped, or was dropped for overrunning maxUnsentBytes (overrun()).
    std::uint16_t closeCode() const { return closeCode_; }
    bool overrun() const { return overrun_; }
    QString peer() const { return peer_; }

signals:
    void received(const phone_web::WebSocketReader::Message& message);
    // The link is no longer open (closed by either side, or dropped); emitted once.
    void gone();

private:
    enum class State { Open, Closing, Over };

    void readBytes();
    void leave(State next, std::uint16_t code);
    void finished();

    QTcpSocket* socket_;
    WebSocketReader reader_;
    QString peer_;
    QTimer closeWait_;
    State state_ = State::Open;
    std::uint16_t closeCode_ = 0;
    bool overrun_ = false;
};

} // namespace phone_web
