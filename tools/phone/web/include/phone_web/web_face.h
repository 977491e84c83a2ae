#pragma once

#include <phone_tool/json_log.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/listen_address.h>
#include <phone_web/web_server.h>

#include <QString>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace phone_web {

// The phone's face on a smartphone: the keypad page served on the local network, and its
// address (with the secret) as a QR code and as text, for the user to scan or type.
class WebFace {
public:
    struct Options {
        // Where to listen; by default the address of the default route's interface (the one
        // the user's network reaches), on a free port.
        std::optional<ListenAddress> listen;
        // A file descriptor that receives the address, one line, and is then closed; -1: none.
        int addressFd = -1;
    };

    // Nothing, with the reason in `error`, when the page cannot be served.
    static std::unique_ptr<WebFace> start(phone_tool::VirtualPhone& phone,
                                          const std::string& portName, phone_tool::JsonLog& log,
                                          const Options& options, std::string& error);

    // The page's address, secret included.
    const QString& address() const { return address_; }
    WebServer& server() { return *server_; }

    // The QR code, the address and the keypad's state, for the phone's window.
    QWidget* makeView();
    // The QR code and the address on standard error, under the title the window gives them,
    // when that is a terminal; otherwise, unless --print-address took the address, a line
    // that says where to find it.
    void showOnTerminal() const;

private:
    WebFace() = default;

    std::unique_ptr<WebServer> server_;
    QString address_;
    bool addressHandedOver_ = false;
};

} // namespace phone_web
