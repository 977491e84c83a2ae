#include <phone_web/keypad_protocol.h>
#include <phone_web/listen_address.h>
#include <phone_web/request_head.h>
#include <phone_web/web_server.h>
#include <phone_web/websocket_link.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <algorithm>
#include <limits>

namespace phone_web {

namespace {

constexpr const char* connectionProperty = "deskcarConnection";
constexpr const char* headTimeoutName = "deskcarHeadTimeout";

using Kind = WebSocketReader::Kind;

// The page, built into the program: it reads nothing from the file system.
const QByteArray& keypadPage() {
    static const QByteArray page = [] {
        QFile file(":/phone_web/keypad.html");
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return page;
}

// The handshake's answer to a client's key (RFC 6455 4.2.2).
QByteArray acceptFor(const std::string& key) {
    return QCryptographicHash::hash(
               QByteArray::fromStdString(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
               QCryptographicHash::Sha1)
        .toBase64();
}

} // namespace

WebServer::WebServer(phone_tool::VirtualPhone& phone, std::string portName, WebSecret secret,
                     phone_tool::JsonLog& log, QObject* parent)
    : QObject(parent), phone_(phone), portName_(std::move(portName)), secret_(std::move(secret)),
      log_(log) {
    clock_.start();
    tcp_.setMaxPendingConnections(maxPendingConnections);
    connect(&tcp_, &QTcpServer::newConnection, this, &WebServer::acceptConnections);
    pingTimer_.setInterval(pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, &WebServer::checkController);
    letGoTimer_.setSingleShot(true);
    letGoTimer_.setTimerType(Qt::PreciseTimer);
    connect(&letGoTimer_, &QTimer::timeout, this, &WebServer::letGoIfQuiet);
    logTimer_.setSingleShot(true);
    logTimer_.setInterval(static_cast<int>(RepeatedLines::windowMs));
    connect(&logTimer_, &QTimer::timeout, this, &WebServer::logSums);
    connect(&phone_, &phone_tool::VirtualPhone::changed, this, [this] { sendScreen(false); });
}

WebServer::~WebServer() {
    close();
}

bool WebServer::listen(const QHostAddress& address, quint16 port, QString& error) {
    if (!tcp_.listen(address, port)) {
        error = tcp_.errorString();
        return false;
    }
    // The address without its secret: the log is no place for it.
    log_.write("web_listening",
               {{"address", ListenAddress::authority(address, tcp_.serverPort()).toStdString()}});
    return true;
}

QString WebServer::pageAddress(const QHostAddress& host) const {
    return "http://" + ListenAddress::authority(host, tcp_.serverPort()) + "/#" +
           QString::fromStdString(secret_.text());
}

void WebServer::close() {
    tcp_.close();
    // Only those still sending their heads: a WebSocket's connection belongs to its link.
    while (!pending_.empty()) {
        QTcpSocket* socket = pending_.begin()->second;
        finishHead(socket);
        socket->abort();
    }
    if (WebSocketLink* leaving = controller_) {
        // Closing reports the controller gone at once, which lets go of its keys.
        leaving->close(WebSocketReader::closeGoingAway, "the phone has stopped");
        // The phone is about to end: hand the close frame to the system before the socket goes.
        leaving->flush();
    }
    logTimer_.stop();
    writeSums(std::numeric_limits<std::int64_t>::max());
}

void WebServer::acceptConnections() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        const std::uint64_t id = nextConnection_++;
        socket->setProperty(connectionProperty, QVariant::fromValue<qulonglong>(id));
        pending_[id] = socket;
        if (std::optional<std::uint64_t> evicted =
                slots_.take(id, socket->peerAddress().toString().toStdString())) {
            // The oldest of those still waiting makes way; one that has its whole head in
            // already is let through rather than dropped.
            QTcpSocket* old = pending_.at(*evicted);
            // What the system holds for it and has not reported yet counts: a whole head
            // there is served, not dropped. Zero: this only reads what has come.
            old->waitForReadyRead(0);
            readHead(old);
            if (pending_.count(*evicted) != 0) {
                finishHead(old);
                old->abort();
                ++counts_.refusedRequests;
                noteRefusal();
            }
        }
        auto* timeout = new QTimer(socket);
        timeout->setObjectName(headTimeoutName);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, this, [this, socket] { headTimedOut(socket); });
        timeout->start(silentHeadMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            finishHead(socket);
            socket->deleteLater();
        });
        readHead(socket);
    }
}

void WebServer::headTimedOut(QTcpSocket* socket) {
    // A connection that sent nothing is a browser's spare, opened in case, or a place held:
    // closed, not refused. A head that has begun may take a little longer, and is then cut
    // off and counted.
    if (socket->bytesAvailable() == 0) {
        finishHead(socket);
        socket->abort();
        return;
    }
    auto* timeout = socket->findChild<QTimer*>(headTimeoutName);
    if (timeout && timeout->interval() == silentHeadMs) {
        timeout->start(headTimeoutMs - silentHeadMs);
        return;
    }
    refuseRequest(socket, "408 Request Timeout");
}

void WebServer::readHead(QTcpSocket* socket) {
    const std::uint64_t id = socket->property(connectionProperty).toULongLong();
    if (pending_.count(id) == 0 || socket->bytesAvailable() == 0) {
        return;
    }
    QByteArray bytes = socket->peek(RequestHead::maxBytes + 1);
    RequestHead::Parsed parsed = RequestHead::parse(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    switch (parsed.status) {
    case RequestHead::Status::Incomplete:
        return;
    case RequestHead::Status::Malformed:
        refuseRequest(socket, "400 Bad Request");
        return;
    case RequestHead::Status::Complete:
        break;
    }
    const std::string authority =
        ListenAddress::authority(socket->localAddress(), socket->localPort()).toStdString();
    switch (RequestGuard::judge(parsed.head, authority)) {
    case RequestGuard::Verdict::Forbidden:
        refuseRequest(socket, "403 Forbidden");
        return;
    case RequestGuard::Verdict::BadRequest:
        refuseRequest(socket, "400 Bad Request");
        return;
    case RequestGuard::Verdict::Page:
        servePage(socket, parsed.length);
        return;
    case RequestGuard::Verdict::Keys:
        acceptWebSocket(socket, parsed.head, parsed.length);
        return;
    }
}

void WebServer::finishHead(QTcpSocket* socket) {
    const std::uint64_t id = socket->property(connectionProperty).toULongLong();
    if (pending_.erase(id) == 0) {
        return;
    }
    slots_.release(id);
    if (auto* timeout = socket->findChild<QTimer*>(headTimeoutName)) {
        timeout->stop();
        timeout->deleteLater();
    }
}

void WebServer::noteRefusal() {
    if (!logTimer_.isActive()) {
        logTimer_.start();
    }
    emit changed();
}

void WebServer::refuseRequest(QTcpSocket* socket, const char* status) {
    finishHead(socket);
    socket->readAll();
    socket->write(QByteArray("HTTP/1.1 ") + status +
                  "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: "
                  "no-store\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    ++counts_.refusedRequests;
    noteRefusal();
}

void WebServer::servePage(QTcpSocket* socket, std::size_t headLength) {
    finishHead(socket);
    socket->read(static_cast<qint64>(headLength));
    const QByteArray& page = keypadPage();
    const QByteArray authority =
        ListenAddress::authority(socket->localAddress(), socket->localPort()).toLatin1();
    // The address holds the secret: never cached, never sent on as a referrer. The page
    // reaches nothing but its own WebSocket.
    socket->write("HTTP/1.1 200 OK\r\n"
                  "Content-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: " +
                  QByteArray::number(page.size()) +
                  "\r\n"
                  "Cache-Control: no-store\r\n"
                  "Referrer-Policy: no-referrer\r\n"
                  "X-Content-Type-Options: nosniff\r\n"
                  "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
                  "style-src 'unsafe-inline'; img-src data:; connect-src ws://" +
                  authority +
                  "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
                  "Connection: close\r\n\r\n");
    socket->write(page);
    socket->disconnectFromHost();
}

void WebServer::acceptWebSocket(QTcpSocket* socket, const RequestHead& head,
                                std::size_t headLength) {
    finishHead(socket);
    disconnect(socket, nullptr, this, nullptr);
    socket->read(static_cast<qint64>(headLength));
    // No extension and no subprotocol is offered: the page needs neither.
    socket->write("HTTP/1.1 101 Switching Protocols\r\n"
                  "Upgrade: websocket\r\n"
                  "Connection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  acceptFor(*head.field("sec-websocket-key")) + "\r\n\r\n");
    auto* link = new WebSocketLink(socket, maxFrameBytes, this);
    if (controller_) {
        ++counts_.turnedAway;
        writeRepeated("web_turned_away", {{"peer", link->peer().toStdString()}});
        link->send(Kind::Text, KeypadProtocol::inUse);
        link->close(WebSocketReader::closePolicy, "the keypad is in use");
        emit changed();
        return;
    }
    controller_ = link;
    controllerPeer_ = link->peer();
    session_ = std::make_unique<KeypadSession>([this](phone_tool::PhoneKey key, bool pressed) {
        pressed ? phone_.press(key) : phone_.release(key);
    });
    connect(link, &WebSocketLink::received, this, &WebServer::controllerMessage);
    connect(link, &WebSocketLink::gone, this, &WebServer::controllerLeft);
    lastHeardMs_ = clock_.elapsed();
    pingTimer_.start();
    writeRepeated("web_controller:joined",
                  {{"state", "joined"}, {"peer", controllerPeer_.toStdString()}});
    sendScreen(true);
    emit changed();
    // Messages that came with the handshake.
    link->start();
}

void WebServer::controllerMessage(const WebSocketReader::Message& message) {
    KeypadSession::Outcome outcome = KeypadSession::Outcome::Heard;
    switch (message.kind) {
    case Kind::Pong:
        // Only the answer to the phone's own ping: an unasked pong proves nothing of the
        // page's reading what the phone sends.
        if (!lastPing_.empty() && message.payload == lastPing_) {
            lastHeardMs_ = clock_.elapsed();
        }
        return;
    case Kind::Ping:
        outcome = session_->ping(nowUs());
        if (outcome == KeypadSession::Outcome::Heard) {
            controller_->send(Kind::Pong, message.payload);
        }
        break;
    case Kind::Binary:
        outcome = session_->refuse();
        break;
    case Kind::Text:
        outcome = session_->receive(message.payload, nowUs());
        break;
    case Kind::Close:
    case Kind::Fragment:
        return;
    }
    if (!controller_) {
        // The pong overran what the link may hold.
        return;
    }
    // The page is heard, and its keys stay down; but only the echo of a ping shows that it
    // reads what it is sent.
    armLetGo();
    if (outcome != KeypadSession::Outcome::Refused) {
        return;
    }
    countRefusedMessage();
    if (session_->refused() >= maxRefusedMessages) {
        controller_->close(WebSocketReader::closePolicy, "too many refused messages");
    }
}

void WebServer::armLetGo() {
    std::optional<std::int64_t> due = session_->letGoAtUs();
    if (!due) {
        letGoTimer_.stop();
        return;
    }
    letGoTimer_.start(static_cast<int>(std::max<std::int64_t>(0, *due - nowUs()) / 1000 + 1));
}

void WebServer::letGoIfQuiet() {
    if (!session_) {
        return;
    }
    if (session_->letGoIfQuiet(nowUs())) {
        writeRepeated("web_quiet", {{"peer", controllerPeer_.toStdString()}});
        return;
    }
    armLetGo();
}

void WebServer::controllerLeft() {
    if (!controller_) {
        return;
    }
    WebSocketLink* leaving = controller_;
    controller_ = nullptr;
    session_->releaseAll();
    session_.reset();
    pingTimer_.stop();
    letGoTimer_.stop();
    lastScreen_.clear();
    lastPing_.clear();
    disconnect(leaving, nullptr, this, nullptr);
    if (leaving->closeCode() == WebSocketReader::closeTooBig) {
        countRefusedMessage();
    }
    if (leaving->overrun()) {
        log_.write("web_overrun",
                   {{"peer", controllerPeer_.toStdString()},
                    {"unsent_limit", static_cast<std::int64_t>(WebSocketLink::maxUnsentBytes)}});
    }
    writeRepeated("web_controller:left",
                  {{"state", "left"}, {"peer", controllerPeer_.toStdString()}});
    emit changed();
}

void WebServer::checkController() {
    if (!controller_) {
        return;
    }
    if (clock_.elapsed() - lastHeardMs_ > silenceLimitMs) {
        controller_->abort();
        return;
    }
    // Unguessable, so that only a client that reads the ping can answer it.
    lastPing_ = QByteArray::number(QRandomGenerator::system()->generate64(), 16).toStdString();
    controller_->send(Kind::Ping, lastPing_);
}

void WebServer::sendScreen(bool evenIfUnchanged) {
    if (!controller_) {
        return;
    }
    const phone_tool::AtInterpreter& at = phone_.interpreter();
    std::string screen = KeypadProtocol::encode(
        {portName_, phone_.connected(), at.menuEntry(), at.dialogText(), at.keypadReporting()});
    if (screen == lastScreen_ && !evenIfUnchanged) {
        return;
    }
    lastScreen_ = screen;
    controller_->send(Kind::Text, screen);
}

void WebServer::countRefusedMessage() {
    ++counts_.refusedMessages;
    noteRefusal();
}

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
    if (counts_.refusedRequests == logged_.refusedRequests &&
        counts_.refusedMessages == logged_.refusedMessages) {
        return;
    }
    logged_ = counts_;
    log_.write("web_refused",
               {{"requests", counts_.refusedRequests}, {"messages", counts_.refusedMessages}});
}

} // namespace phone_web
