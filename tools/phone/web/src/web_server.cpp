#include <phone_web/keypad_protocol.h>
#include <phone_web/listen_address.h>
#include <phone_web/request_head.h>
#include <phone_web/web_server.h>

#include <QFile>
#include <QTcpSocket>
#include <QWebSocket>

namespace phone_web {

namespace {

constexpr const char* pendingProperty = "deskcarPendingHead";
constexpr const char* headTimeoutName = "deskcarHeadTimeout";

// The page, built into the program: it reads nothing from the file system.
const QByteArray& keypadPage() {
    static const QByteArray page = [] {
        QFile file(":/phone_web/keypad.html");
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return page;
}

QString peerOf(const QWebSocket& socket) {
    return ListenAddress::authority(socket.peerAddress(), socket.peerPort());
}

} // namespace

WebServer::WebServer(phone_tool::VirtualPhone& phone, std::string portName, WebSecret secret,
                     phone_tool::JsonLog& log, QObject* parent)
    : QObject(parent), phone_(phone), portName_(std::move(portName)), secret_(std::move(secret)),
      guard_(secret_), log_(log),
      webSockets_(QStringLiteral("deskcar-phone"), QWebSocketServer::NonSecureMode) {
    clock_.start();
    tcp_.setMaxPendingConnections(maxPendingConnections);
    connect(&tcp_, &QTcpServer::newConnection, this, &WebServer::acceptConnections);
    webSockets_.setHandshakeTimeout(headTimeoutMs);
    connect(&webSockets_, &QWebSocketServer::newConnection, this, &WebServer::acceptWebSocket);
    pingTimer_.setInterval(pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, &WebServer::checkController);
    refusalLogTimer_.setSingleShot(true);
    refusalLogTimer_.setInterval(1000);
    connect(&refusalLogTimer_, &QTimer::timeout, this, &WebServer::logRefusals);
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
    return "http://" + ListenAddress::authority(host, tcp_.serverPort()) + '/' +
           QString::fromStdString(secret_.text());
}

void WebServer::close() {
    tcp_.close();
    // Only those still sending their heads: a WebSocket's connection may still be the server's
    // child, and is closed below with a close frame.
    for (QTcpSocket* socket : tcp_.findChildren<QTcpSocket*>()) {
        if (socket->property(pendingProperty).toBool()) {
            socket->abort();
        }
    }
    if (QWebSocket* leaving = controller_) {
        // Closing may report the disconnection at once, which lets go of the controller.
        leaving->close(QWebSocketProtocol::CloseCodeGoingAway, "the phone has stopped");
        // The phone is about to end: hand the close frame to the system before the socket goes.
        leaving->flush();
        controllerLeft();
    }
    if (refusalLogTimer_.isActive()) {
        refusalLogTimer_.stop();
        logRefusals();
    }
}

void WebServer::acceptConnections() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        if (pending_ >= maxPendingConnections) {
            ++counts_.refusedRequests;
            socket->abort();
            socket->deleteLater();
            noteRefusal();
            continue;
        }
        ++pending_;
        socket->setProperty(pendingProperty, true);
        auto* timeout = new QTimer(socket);
        timeout->setObjectName(headTimeoutName);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, this, [this, socket] {
            // A head that never ends (a slow client holding a place) is cut off and counted. A
            // connection that sent nothing is a browser's spare, opened in case: not refused.
            if (socket->bytesAvailable() == 0) {
                finishHead(socket);
                socket->abort();
                return;
            }
            refuseRequest(socket, "408 Request Timeout");
        });
        timeout->start(headTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            finishHead(socket);
            socket->deleteLater();
        });
    }
}

void WebServer::readHead(QTcpSocket* socket) {
    if (!socket->property(pendingProperty).toBool()) {
        return;
    }
    // Peeked, not read: a WebSocket's head must still be there for the WebSocket server.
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
    switch (guard_.judge(parsed.head, authority)) {
    case RequestGuard::Verdict::Forbidden:
        refuseRequest(socket, "403 Forbidden");
        return;
    case RequestGuard::Verdict::Page:
        servePage(socket, parsed.length);
        return;
    case RequestGuard::Verdict::Keys:
        finishHead(socket);
        disconnect(socket, nullptr, this, nullptr);
        // The WebSocket made from it owns it from now on; left the TCP server's child, it
        // would be deleted twice.
        socket->setParent(nullptr);
        webSockets_.handleConnection(socket);
        return;
    }
}

void WebServer::finishHead(QTcpSocket* socket) {
    if (!socket->property(pendingProperty).toBool()) {
        return;
    }
    socket->setProperty(pendingProperty, false);
    --pending_;
    if (auto* timeout = socket->findChild<QTimer*>(headTimeoutName)) {
        timeout->stop();
        timeout->deleteLater();
    }
}

void WebServer::noteRefusal() {
    if (!refusalLogTimer_.isActive()) {
        refusalLogTimer_.start();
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

void WebServer::acceptWebSocket() {
    while (QWebSocket* socket = webSockets_.nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingFrameSize(maxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(maxFrameBytes);
        if (controller_) {
            ++counts_.turnedAway;
            log_.write("web_turned_away", {{"peer", peerOf(*socket).toStdString()}});
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->sendTextMessage(QString::fromLatin1(KeypadProtocol::inUse));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "the keypad is in use");
            emit changed();
            continue;
        }
        controller_ = socket;
        controllerPeer_ = peerOf(*socket);
        session_ = std::make_unique<KeypadSession>([this](phone_tool::PhoneKey key, bool pressed) {
            pressed ? phone_.press(key) : phone_.release(key);
        });
        connect(socket, &QWebSocket::textMessageReceived, this, &WebServer::controllerMessage);
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this] {
            lastHeardMs_ = clock_.elapsed();
            session_->refuse();
            countRefusedMessage();
        });
        connect(socket, &QWebSocket::pong, this, [this] { lastHeardMs_ = clock_.elapsed(); });
        connect(socket, &QWebSocket::disconnected, this, &WebServer::controllerLeft);
        lastHeardMs_ = clock_.elapsed();
        pingTimer_.start();
        log_.write("web_controller",
                   {{"state", "joined"}, {"peer", controllerPeer_.toStdString()}});
        sendScreen(true);
        emit changed();
    }
}

void WebServer::controllerMessage(const QString& message) {
    lastHeardMs_ = clock_.elapsed();
    QByteArray bytes = message.toUtf8();
    KeypadSession::Outcome outcome = session_->receive(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        clock_.nsecsElapsed() / 1000);
    if (outcome != KeypadSession::Outcome::Refused) {
        return;
    }
    countRefusedMessage();
    if (session_->refused() >= maxRefusedMessages) {
        controller_->close(QWebSocketProtocol::CloseCodePolicyViolated,
                           "too many refused messages");
    }
}

void WebServer::controllerLeft() {
    if (!controller_) {
        return;
    }
    QWebSocket* leaving = controller_;
    controller_ = nullptr;
    session_->releaseAll();
    session_.reset();
    pingTimer_.stop();
    lastScreen_.clear();
    disconnect(leaving, nullptr, this, nullptr);
    if (leaving->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        countRefusedMessage();
    }
    log_.write("web_controller", {{"state", "left"}, {"peer", controllerPeer_.toStdString()}});
    leaving->deleteLater();
    emit changed();
}

void WebServer::checkController() {
    if (!controller_) {
        return;
    }
    if (clock_.elapsed() - lastHeardMs_ > silenceLimitMs) {
        controller_->abort();
        controllerLeft();
        return;
    }
    controller_->ping();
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
    controller_->sendTextMessage(
        QString::fromUtf8(screen.data(), static_cast<qsizetype>(screen.size())));
}

void WebServer::countRefusedMessage() {
    ++counts_.refusedMessages;
    noteRefusal();
}

void WebServer::logRefusals() {
    if (counts_.refusedRequests == logged_.refusedRequests &&
        counts_.refusedMessages == logged_.refusedMessages) {
        return;
    }
    logged_ = counts_;
    log_.write("web_refused",
               {{"requests", counts_.refusedRequests}, {"messages", counts_.refusedMessages}});
}

} // namespace phone_web
