#include <phone_web/listen_address.h>
#include <phone_web/websocket_link.h>

#include <QTcpSocket>
#include <vector>

namespace phone_web {

namespace {

constexpr std::uint16_t closeAbnormal = 1006;

} // namespace

WebSocketLink::WebSocketLink(QTcpSocket* socket, std::size_t maxMessageBytes, QObject* parent)
    : QObject(parent), socket_(socket), reader_(maxMessageBytes),
      peer_(ListenAddress::authority(socket->peerAddress(), socket->peerPort())) {
    socket_->setParent(this);
    // The system's own buffer for what is sent grows to megabytes for a peer that does not
    // read; held to the same bound, it cannot hide such a peer from the check in send().
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                             static_cast<int>(maxUnsentBytes));
    closeWait_.setSingleShot(true);
    closeWait_.setInterval(closeWaitMs);
    connect(&closeWait_, &QTimer::timeout, this, &WebSocketLink::abort);
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocketLink::readBytes);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocketLink::finished);
}

void WebSocketLink::start() {
    readBytes();
}

void WebSocketLink::readBytes() {
    if (state_ == State::Over) {
        return;
    }
    QByteArray bytes = socket_->readAll();
    std::vector<WebSocketReader::Message> messages;
    reader_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                 messages);
    for (const WebSocketReader::Message& message : messages) {
        if (message.kind == WebSocketReader::Kind::Close) {
            if (state_ == State::Open) {
                // Answered with the client's own code, as the closing handshake asks.
                std::uint16_t code = message.closeCode == WebSocketReader::closeNoStatus
                                         ? WebSocketReader::closeNormal
                                         : message.closeCode;
                socket_->write(QByteArray::fromStdString(WebSocketReader::closeFrame(code, {})));
                leave(State::Closing, message.closeCode);
            }
            // The server ends the TCP connection once both close frames have passed.
            socket_->disconnectFromHost();
            return;
        }
        if (state_ != State::Open) {
            return;
        }
        emit received(message);
    }
    if (std::optional<std::uint16_t> fault = reader_.fault()) {
        close(*fault, "protocol error");
    }
}

void WebSocketLink::send(WebSocketReader::Kind kind, std::string_view payload) {
    if (state_ != State::Open) {
        return;
    }
    socket_->write(QByteArray::fromStdString(WebSocketReader::frame(kind, payload)));
    if (socket_->bytesToWrite() > maxUnsentBytes) {
        overrun_ = true;
        abort();
    }
}

void WebSocketLink::close(std::uint16_t code, std::string_view reason) {
    if (state_ != State::Open) {
        return;
    }
    socket_->write(QByteArray::fromStdString(WebSocketReader::closeFrame(code, reason)));
    closeWait_.start();
    leave(State::Closing, code);
}

void WebSocketLink::flush() {
    socket_->flush();
}

void WebSocketLink::abort() {
    if (state_ == State::Over) {
        return;
    }
    // Aborting reports no disconnection: the link ends here.
    socket_->abort();
    finished();
}

void WebSocketLink::leave(State next, std::uint16_t code) {
    const bool wasOpen = state_ == State::Open;
    state_ = next;
    if (wasOpen) {
        closeCode_ = code;
        emit gone();
    }
}

void WebSocketLink::finished() {
    if (state_ == State::Over) {
        return;
    }
    closeWait_.stop();
    leave(State::Over, closeAbnormal);
    deleteLater();
}

} // namespace phone_web
