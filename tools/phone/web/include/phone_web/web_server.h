#pragma once

#include <phone_tool/json_log.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/head_slots.h>
#include <phone_web/keypad_session.h>
#include <phone_web/repeated_lines.h>
#include <phone_web/request_guard.h>
#include <phone_web/web_secret.h>
#include <phone_web/websocket_frames.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

class QTcpSocket;

namespace phone_web {

class WebSocketLink;

// Serves the keypad page and its WebSocket on one TCP port, under the secret, to one page at
// a time: the first page to connect holds the keypad until it goes (closes, is hidden, or
// stops answering pings); a second one is told the keypad is in use and turned away. Request heads
// are read here, before anything is upgraded, so that a request without the secret, for another
// Host or from another Origin, gets 403 and nothing else. The controller's keys are let go of
// when it goes quiet while holding them (KeypadSession).
class WebServer : public QObject {
    Q_OBJECT
public:
    // Connections the system may queue before they are taken; they are taken at once.
    static constexpr int maxPendingConnections = 8;
    // How long a connection may send nothing (a browser's spare, or a place held), and how
    // long its whole head may take.
    static constexpr int silentHeadMs = 1000;
    static constexpr int headTimeoutMs = 5000;
    // The controller is pinged this often and let go when nothing has come from it for
    // silenceLimitMs (a phone that locked its screen or left the network).
    static constexpr int pingIntervalMs = 2000;
    static constexpr int silenceLimitMs = 6000;
    // A message this large closes the connection; smaller ones over
    // KeypadProtocol::maxMessageBytes are only refused.
    static constexpr int maxFrameBytes = 1024;
    // A controller that keeps sending what is refused is let go after this many.
    static constexpr std::size_t maxRefusedMessages = 100;

    struct Counts {
        std::size_t refusedRequests = 0; // 403, 400, made way for a newcomer, too slow
        std::size_t refusedMessages = 0; // malformed, unknown keys, oversized, over the rate
        std::size_t turnedAway = 0;      // pages told the keypad is in use
    };

    WebServer(phone_tool::VirtualPhone& phone, std::string portName, WebSecret secret,
              phone_tool::JsonLog& log, QObject* parent = nullptr);
    ~WebServer() override;

    // False, with the reason in `error`, when the address cannot be listened on.
    bool listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 port() const { return tcp_.serverPort(); }
    // The page's address on `host`, secret included: for the user's eyes only.
    QString pageAddress(const QHostAddress& host) const;
    // Stops listening and closes every connection, letting go of the controller's keys.
    void close();

    bool hasController() const { return controller_ != nullptr; }
    const Counts& counts() const { return counts_; }

signals:
    // A controller came or went, or a count changed.
    void changed();

private:
    void acceptConnections();
    void headTimedOut(QTcpSocket* socket);
    void readHead(QTcpSocket* socket);
    // The head has been dealt with: the connection no longer holds a place.
    void finishHead(QTcpSocket* socket);
    void noteRefusal();
    void refuseRequest(QTcpSocket* socket, const char* status);
    void servePage(QTcpSocket* socket, std::size_t headLength);
    void acceptWebSocket(QTcpSocket* socket, const RequestHead& head, std::size_t headLength);
    void controllerMessage(const WebSocketReader::Message& message);
    void armLetGo();
    void letGoIfQuiet();
    void controllerLeft();
    void checkController();
    void sendScreen(bool evenIfUnchanged);
    void countRefusedMessage();
    // A line written, or summed with the others of its kind in the same second. `kind` is the
    // event, or "event:state" for those told apart by their state.
    void writeRepeated(const std::string& kind, std::initializer_list<phone_tool::JsonLog::Field>);
    // Each second: the sums of repeated lines, and the refusals' totals when they changed.
    void logSums();
    void writeSums(std::int64_t nowMs);
    std::int64_t nowUs() const { return clock_.nsecsElapsed() / 1000; }

    phone_tool::VirtualPhone& phone_;
    std::string portName_;
    WebSecret secret_;
    phone_tool::JsonLog& log_;
    QTcpServer tcp_;
    HeadSlots slots_;
    std::map<std::uint64_t, QTcpSocket*> pending_;
    std::uint64_t nextConnection_ = 0;
    WebSocketLink* controller_ = nullptr;
    std::unique_ptr<KeypadSession> session_;
    QString controllerPeer_;
    QElapsedTimer clock_;
    std::int64_t lastHeardMs_ = 0;
    QTimer pingTimer_;
    std::string lastPing_;
    QTimer letGoTimer_;
    RepeatedLines repeated_;
    std::string lastScreen_;
    Counts counts_;
    Counts logged_;
    QTimer logTimer_;
};

} // namespace phone_web
