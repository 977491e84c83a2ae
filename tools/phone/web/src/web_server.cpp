#include <toolkit/crypto.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <phone_web/keypad_page.h>
#include <phone_web/listen_address.h>
#include <phone_web/web_server.h>
#include <sys/socket.h>

#include <QTcpSocket>
#include <algorithm>
#include <limits>

namespace phone_web {

namespace {

// The address as the engine takes it: numeric, an IPv4 one as such even when the socket
// holds it mapped into IPv6, and without an IPv6 scope.
std::string numeric(const QHostAddress& address) {
    bool isIpv4 = false;
    quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        return QHostAddress(ipv4).toString().toStdString();
    }
    QHostAddress plain = address;
    plain.setScopeId({});
    return plain.toString().toStdString();
}

} // namespace

WebServer::WebServer(phone_tool::VirtualPhone& phone, std::string portName, WebSecret secret,
                     phone_tool::JsonLog& log, QObject* parent)
    : QObject(parent), phone_(phone), log_(log),
      engine_(*this, std::move(secret), toolkit::hmacSha256, toolkit::sha1, toolkit::randomBytes,
              {[this](phone_tool::PhoneKey key, bool pressed) {
                   pressed ? phone_.press(key) : phone_.release(key);
               },
               [this] { engineChanged(); },
               [this](std::string_view kind, std::string_view detail) { engineLog(kind, detail); }},
              {std::move(portName)}) {
    clock_.start();
    engine_.setPage(keypadPage());
    updateScreen();
    tcp_.setMaxPendingConnections(maxPendingConnections);
    connect(&tcp_, &QTcpServer::newConnection, this, &WebServer::acceptConnections);
    due_.setSingleShot(true);
    due_.setTimerType(Qt::PreciseTimer);
    connect(&due_, &QTimer::timeout, this, &WebServer::settle);
    logTimer_.setSingleShot(true);
    logTimer_.setInterval(static_cast<int>(RepeatedLines::windowMs));
    connect(&logTimer_, &QTimer::timeout, this, &WebServer::logSums);
    closingLimit_.setSingleShot(true);
    connect(&closingLimit_, &QTimer::timeout, this, &WebServer::closingLimitReached);
    connect(&phone_, &phone_tool::VirtualPhone::changed, this, &WebServer::updateScreen);
}

WebServer::~WebServer() {
    close();
}

bool WebServer::listen(const QHostAddress& address, quint16 port, QString& error) {
    if (!tcp_.listen(address, port)) {
        error = tcp_.errorString();
        return false;
    }
    // The system hands a connection over only once it has sent something (or after about as
    // long as the engine lets a connection stay silent): a flood of connections that send
    // nothing then never takes a head place from the page, whose head comes with it.
    int deferSeconds = static_cast<int>(KeypadServer::silentHeadUs / 1'000'000);
    ::setsockopt(static_cast<int>(tcp_.socketDescriptor()), IPPROTO_TCP, TCP_DEFER_ACCEPT,
                 &deferSeconds, sizeof deferSeconds);
    // The address without its secret: the log is no place for it.
    log_.write("web_listening",
               {{"address", ListenAddress::authority(address, tcp_.serverPort()).toStdString()}});
    return true;
}

QString WebServer::pageAddress(const QHostAddress& host) const {
    return QString::fromStdString(engine_.pageAddress(numeric(host), tcp_.serverPort()));
}

void WebServer::close() {
    tcp_.close();
    engine_.closeAll();
    due_.stop();
    // The phone is about to end: hand the close frames to the system before the sockets go.
    for (const Closing& closing : closing_) {
        if (closing.socket) {
            closing.socket->flush();
        }
    }
    closing_.clear();
    closingLimit_.stop();
    logTimer_.stop();
    writeSums(std::numeric_limits<std::int64_t>::max());
}

void WebServer::acceptConnections() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        const ConnectionId id = nextConnection_++;
        sockets_[id] = socket;
        // The system's own buffer for what is sent grows to megabytes for a peer that does
        // not read; held to the engine's bound, it cannot hide such a peer from unsent().
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                static_cast<int>(KeypadServer::maxUnsentBytes));
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { readTurn(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] { peerClosed(id); });
        engine_.accepted(id, numeric(socket->peerAddress()), numeric(socket->localAddress()),
                         socket->localPort(), nowUs());
        // What came with the connection is read before the next one is taken, so that a head
        // that is there is served before anyone must make way.
        readPending(id);
    }
    settle();
}

void WebServer::readTurn(ConnectionId id) {
    auto found = sockets_.find(id);
    if (found == sockets_.end() || found->second->bytesAvailable() == 0) {
        return;
    }
    QTcpSocket* socket = found->second;
    const QByteArray bytes = socket->read(static_cast<qint64>(KeypadServer::maxReadPerTurn));
    engine_.received(
        id, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), nowUs());
    if (sockets_.count(id) != 0 && socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(
            this, [this, id] { readTurn(id); }, Qt::QueuedConnection);
    }
    settle();
}

void WebServer::peerClosed(ConnectionId id) {
    if (sockets_.count(id) == 0) {
        return;
    }
    engine_.peerClosed(id, nowUs());
    settle();
}

void WebServer::settle() {
    engine_.poll(nowUs());
    std::optional<std::int64_t> due = engine_.nextDueUs();
    if (!due) {
        due_.stop();
        return;
    }
    // Rounded up, so that the engine finds it due when the timer fires.
    due_.start(static_cast<int>(std::max<std::int64_t>(0, *due - nowUs()) / 1000 + 1));
}

QTcpSocket* WebServer::take(ConnectionId id) {
    auto found = sockets_.find(id);
    if (found == sockets_.end()) {
        return nullptr;
    }
    QTcpSocket* socket = found->second;
    sockets_.erase(found);
    disconnect(socket, nullptr, this, nullptr);
    return socket;
}

void WebServer::send(ConnectionId id, std::string_view bytes) {
    auto found = sockets_.find(id);
    if (found != sockets_.end()) {
        found->second->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

std::size_t WebServer::unsent(ConnectionId id) const {
    auto found = sockets_.find(id);
    return found == sockets_.end() ? 0 : static_cast<std::size_t>(found->second->bytesToWrite());
}

void WebServer::closeAfterSending(ConnectionId id) {
    QTcpSocket* socket = take(id);
    if (!socket) {
        return;
    }
    // What it sends from now on is thrown away unread; what it has sent already too, so that
    // closing with it unread does not reset the connection before the answer is through.
    socket->readAll();
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never takes what was sent would keep the socket for ever. One timer for
    // every closing, not one each: Qt keeps its timers in a sorted list, and a flood of
    // turned-away connections held tens of thousands of them.
    closing_.push_back({socket, clock_.elapsed() + closingLimitMs});
    if (!closingLimit_.isActive()) {
        closingLimit_.start(closingLimitMs);
    }
    socket->disconnectFromHost();
}

// Closings are queued in the order they began and all wait as long, so the oldest is always
// the next to end.
void WebServer::closingLimitReached() {
    const qint64 now = clock_.elapsed();
    while (!closing_.empty() && (!closing_.front().socket || closing_.front().dueMs <= now)) {
        if (QTcpSocket* socket = closing_.front().socket) {
            socket->abort();
        }
        closing_.pop_front();
    }
    if (!closing_.empty()) {
        closingLimit_.start(static_cast<int>(closing_.front().dueMs - now));
    }
}

void WebServer::drop(ConnectionId id) {
    QTcpSocket* socket = take(id);
    if (!socket) {
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void WebServer::readPending(ConnectionId id) {
    auto found = sockets_.find(id);
    if (found == sockets_.end()) {
        return;
    }
    // What the system holds for it and has not reported yet counts: a whole head there is
    // served, not dropped. Zero: this only reads what has come.
    found->second->waitForReadyRead(0);
    readTurn(id);
}

void WebServer::updateScreen() {
    const phone_tool::AtInterpreter& at = phone_.interpreter();
    engine_.setScreen(
        {{}, phone_.connected(), at.menuEntry(), at.dialogText(), at.keypadReporting()});
}

void WebServer::engineLog(std::string_view kind, std::string_view detail) {
    const std::string peer(detail);
    if (kind == "web_overrun") {
        log_.write("web_overrun",
                   {{"peer", peer},
                    {"unsent_limit", static_cast<std::int64_t>(KeypadServer::maxUnsentBytes)}});
        return;
    }
    const std::string name(kind);
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) {
        writeRepeated(name, {{"peer", peer}});
    } else {
        writeRepeated(name, {{"state", name.substr(colon + 1)}, {"peer", peer}});
    }
}

void WebServer::engineChanged() {
    const KeypadServer::Status& status = engine_.status();
    if ((status.refusedRequests != logged_.refusedRequests ||
         status.refusedMessages != logged_.refusedMessages) &&
        !logTimer_.isActive()) {
        logTimer_.start();
    }
    emit changed();
}

// The whole kind is the key for repeats, while only the part before a colon is logged.
// "web_controller:joined" and "web_controller:left" are thus thinned apart, yet both are written
// as "web_controller".
void WebServer::writeRepeated(const std::string& kind,
                              std::initializer_list<phone_tool::JsonLog::Field> fields) {
    if (repeated_.admit(kind, clock_.elapsed())) {
        log_.write(kind.substr(0, kind.find(':')), fields);
    }
    if (!logTimer_.isActive()) {
        logTimer_.start();
    }
}

void WebServer::logSums() {
    writeSums(clock_.elapsed());
    // Runs on only while sums are held, so an idle server has no log timer ticking.
    if (repeated_.pending()) {
        logTimer_.start();
    }
}

void WebServer::writeSums(std::int64_t nowMs) {
    for (const RepeatedLines::Summary& sum : repeated_.due(nowMs)) {
        const std::size_t colon = sum.kind.find(':');
        if (colon == std::string::npos) {
            log_.write(sum.kind, {{"repeated", sum.repeated}});
        } else {
            log_.write(sum.kind.substr(0, colon),
                       {{"state", sum.kind.substr(colon + 1)}, {"repeated", sum.repeated}});
        }
    }
    const KeypadServer::Status& status = engine_.status();
    if (status.refusedRequests == logged_.refusedRequests &&
        status.refusedMessages == logged_.refusedMessages) {
        return;
    }
    logged_ = status;
    log_.write("web_refused",
               {{"requests", status.refusedRequests}, {"messages", status.refusedMessages}});
}

} // namespace phone_web
