#pragma once

#include <phone_tool/json_log.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/keypad_session.h>
#include <phone_web/request_guard.h>
#include <phone_web/web_secret.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocketServer>
#include <cstddef>
#include <memory>
#include <string>

class QTcpSocket;
class QWebSocket;

namespace phone_web {

// Serves the keypad page and its WebSocket on one TCP port, under the secret, to one page at
// a time: the first page to connect holds the keypad until it goes (closes, is hidden, or
// stops answering pings); a second one is told the keypad is in use and turned away. Request heads
// are read here, before anything is upgraded, so that a request without the secret, for another
// Host or from another Origin, gets 403 and nothing else.
class WebServer : public QObject {
    Q_OBJECT
public:
    // Connections whose request head has not come yet, and how long one may take.
    static constexpr int maxPendingConnections = 8;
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
        std::size_t refusedRequests = 0; // 403, 400, too many at once, too slow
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
    void readHead(QTcpSocket* socket);
    // The head has been dealt with: the connection no longer counts as pending.
    void finishHead(QTcpSocket* socket);
    void noteRefusal();
    void refuseRequest(QTcpSocket* socket, const char* status);
    void servePage(QTcpSocket* socket, std::size_t headLength);
    void acceptWebSocket();
    void controllerMessage(const QString& message);
    void controllerLeft();
    void checkController();
    void sendScreen(bool evenIfUnchanged);
    void countRefusedMessage();
    void logRefusals();

    phone_tool::VirtualPhone& phone_;
    std::string portName_;
    WebSecret secret_;
    RequestGuard guard_;
    phone_tool::JsonLog& log_;
    QTcpServer tcp_;
    QWebSocketServer webSockets_;
    int pending_ = 0;
    QWebSocket* controller_ = nullptr;
    std::unique_ptr<KeypadSession> session_;
    QString controllerPeer_;
    QElapsedTimer clock_;
    std::int64_t lastHeardMs_ = 0;
    QTimer pingTimer_;
    std::string lastScreen_;
    Counts counts_;
    Counts logged_;
    QTimer refusalLogTimer_;
};

} // namespace phone_web
