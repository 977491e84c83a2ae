#pragma once

#include <phone_tool/json_log.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/keypad_server.h>
#include <phone_web/repeated_lines.h>
#include <phone_web/web_secret.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class QTcpSocket;

namespace phone_web {

// The keypad page's server on Qt's sockets and clock: it moves bytes between the sockets and
// the engine (KeypadServer), which holds every judgement, runs the engine's timer, and writes
// the engine's events into the phone's log, summing the lines a client can make it write.
class WebServer : public QObject, private KeypadServer::Sockets {
    Q_OBJECT
public:
    // Connections the system may queue before they are taken; they are taken at once.
    static constexpr int maxPendingConnections = 8;
    // How long a connection being closed may take to take what was sent to it.
    static constexpr int closingLimitMs = 5000;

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

    bool hasController() const { return engine_.status().controller; }
    const KeypadServer::Status& status() const { return engine_.status(); }

signals:
    // A controller came or went, or a count changed.
    void changed();

private:
    // KeypadServer::Sockets
    void send(ConnectionId id, std::string_view bytes) override;
    std::size_t unsent(ConnectionId id) const override;
    void closeAfterSending(ConnectionId id) override;
    void drop(ConnectionId id) override;
    void readPending(ConnectionId id) override;

    void acceptConnections();
    // One turn's read of a connection, at most KeypadServer::maxReadPerTurn: another turn
    // is queued when more remains, so that one client cannot hold the loop.
    void readTurn(ConnectionId id);
    void peerClosed(ConnectionId id);
    // After every event: what is due runs, and the timer is set for what falls due next.
    void settle();
    QTcpSocket* take(ConnectionId id);
    void updateScreen();
    void engineLog(std::string_view kind, std::string_view detail);
    void engineChanged();
    // A line written, or summed with the others of its kind in the same second. `kind` is the
    // event, or "event:state" for those told apart by their state.
    void writeRepeated(const std::string& kind, std::initializer_list<phone_tool::JsonLog::Field>);
    // Each second: the sums of repeated lines, and the refusals' totals when they changed.
    void logSums();
    void closingLimitReached();
    void writeSums(std::int64_t nowMs);
    std::int64_t nowUs() const { return clock_.nsecsElapsed() / 1000; }

    phone_tool::VirtualPhone& phone_;
    phone_tool::JsonLog& log_;
    QTcpServer tcp_;
    QElapsedTimer clock_;
    QTimer due_;
    std::map<ConnectionId, QTcpSocket*> sockets_;
    // Those closing after sending, to be flushed when the phone ends.
    struct Closing {
        QPointer<QTcpSocket> socket;
        qint64 dueMs;
    };
    std::deque<Closing> closing_;
    QTimer closingLimit_;
    ConnectionId nextConnection_ = 0;
    RepeatedLines repeated_;
    KeypadServer::Status logged_;
    QTimer logTimer_;
    KeypadServer engine_;
};

} // namespace phone_web
