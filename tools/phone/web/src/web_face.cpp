#include <toolkit/crypto.h>

#include <phone_web/qr_code.h>
#include <phone_web/web_address_view.h>
#include <phone_web/web_face.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace phone_web {

std::unique_ptr<WebFace> WebFace::start(phone_tool::VirtualPhone& phone,
                                        const std::string& portName, phone_tool::JsonLog& log,
                                        const Options& options, std::string& error) {
    std::optional<QHostAddress> routeAddress = ListenAddress::defaultRouteAddress();
    ListenAddress listen = options.listen.value_or(
        ListenAddress{routeAddress.value_or(QHostAddress(QHostAddress::LocalHost)), 0});
    if (!options.listen && !routeAddress) {
        std::cerr << "deskcar-phone: no default route: the keypad page is served on the "
                     "loopback address only\n";
    }
    // Listening on every interface, the address to give out is still the one the user's
    // network reaches.
    QHostAddress shown = listen.address;
    if (shown == QHostAddress::Any || shown == QHostAddress::AnyIPv4 ||
        shown == QHostAddress::AnyIPv6) {
        shown = routeAddress.value_or(QHostAddress(QHostAddress::LocalHost));
    }

    std::unique_ptr<WebFace> face(new WebFace);
    std::optional<WebSecret> secret = WebSecret::generate(toolkit::randomBytes);
    if (!secret) {
        error = "the system's random source failed";
        return nullptr;
    }
    face->server_ = std::make_unique<WebServer>(phone, portName, std::move(*secret), log);
    QString reason;
    if (!face->server_->listen(listen.address, listen.port, reason)) {
        error = "cannot serve the keypad page on " +
                ListenAddress::authority(listen.address, listen.port).toStdString() + ": " +
                reason.toStdString();
        return nullptr;
    }
    face->address_ = face->server_->pageAddress(shown);
    if (options.addressFd >= 0) {
        std::string line = face->address_.toStdString() + '\n';
        std::size_t written = 0;
        while (written < line.size()) {
            ssize_t n = ::write(options.addressFd, line.data() + written, line.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(options.addressFd);
        face->addressHandedOver_ = true;
        if (written < line.size()) {
            // Whoever asked for the address would wait for it in vain.
            error = "cannot write the page's address to file descriptor " +
                    std::to_string(options.addressFd);
            return nullptr;
        }
    }
    return face;
}

QWidget* WebFace::makeView() {
    // The view has no parent yet, so the caller owns it; it refers to this face's server and must
    // go first.
    return new WebAddressView(*server_, address_);
}

void WebFace::showOnTerminal() const {
    // The address holds the secret: it goes to a person at a terminal, never into a file.
    if (!::isatty(STDERR_FILENO)) {
        // A caller that took the address shows it where it belongs; a hint would mislead.
        if (addressHandedOver_) {
            return;
        }
        std::cerr << "deskcar-phone: the keypad page's address is shown on a terminal, in the "
                     "window, or with --print-address\n";
        return;
    }
    std::optional<QrCode> code = QrCode::encode(address_.toStdString());
    // The window's words: on a loopback address no smartphone can scan it.
    std::cerr << '\n' << addressTitle(address_).toStdString() << "\n\n";
    if (code) {
        std::cerr << code->terminalText();
    }
    std::cerr << '\n' << address_.toStdString() << "\n\n";
}

} // namespace phone_web
