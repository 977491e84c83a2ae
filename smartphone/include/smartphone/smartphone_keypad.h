#pragma once

#include <toolkit/tcp_server.h>

#include <phone_web/keypad_crypto.h>
#include <phone_web/keypad_page.h>
#include <phone_web/keypad_server.h>
#include <phone_web/web_secret.h>
#include <smartphone/inside_phone.h>
#include <smartphone/keypad_view.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace toolkit {
class Application;
class Timer;
} // namespace toolkit

namespace smartphone {

// The keypad page for the phone inside deskcar: while deskcar holds the phone's port, the
// page's server listens (on the default route's interface, a free port) and its keys are the
// phone's; the phone's screen is the page's. The server's sockets and clock are the toolkit's
// loop. One secret for the whole run, made when this is made.
class SmartphoneKeypad final : public KeypadView {
public:
    // `app`, `phone` and `page` must outlive this.
    SmartphoneKeypad(toolkit::Application& app, InsidePhone& phone,
                     const phone_web::KeypadPage& page, phone_web::HmacSha256 hmac,
                     phone_web::Sha1 sha1, phone_web::RandomBytes random);
    ~SmartphoneKeypad() override;
    SmartphoneKeypad(const SmartphoneKeypad&) = delete;
    SmartphoneKeypad& operator=(const SmartphoneKeypad&) = delete;

    State state() const override { return state_; }
    // While the page is served: where it listens.
    std::optional<toolkit::SocketAddress> listening() const;
    const phone_web::KeypadServer* server() const { return engine_.get(); }

private:
    class Sockets;

    void phoneChanged();
    void start();
    void stop();
    // After every event: what the engine has due, and the timer for the next.
    void settle();
    // Lets go of the servers of earlier opens whose last frames have gone out.
    void letClosedGo();
    void setState(State state);
    std::int64_t nowUs() const;

    toolkit::Application& app_;
    InsidePhone& phone_;
    const phone_web::KeypadPage& page_;
    phone_web::HmacSha256 hmac_;
    phone_web::Sha1 sha1_;
    phone_web::RandomBytes random_;
    std::optional<phone_web::WebSecret> secret_;
    std::unique_ptr<Sockets> sockets_;
    std::unique_ptr<toolkit::TcpServer> tcp_;
    // Servers of earlier opens, kept while their pages' close frames are on their way, so that
    // a page hears "going away" rather than a dropped connection.
    std::vector<std::unique_ptr<toolkit::TcpServer>> closingServers_;
    toolkit::Timer* closingTimer_ = nullptr;
    std::unique_ptr<phone_web::KeypadServer> engine_;
    toolkit::Timer* timer_ = nullptr;
    State state_;
};

} // namespace smartphone
