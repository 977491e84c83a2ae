#include <toolkit/application.h>
#include <toolkit/platform.h>
#include <toolkit/timer.h>

#include <smartphone/smartphone_keypad.h>

#include <algorithm>

namespace smartphone {

namespace {

// How often the servers of earlier opens are looked at, while their close frames go out.
constexpr unsigned closingCheckMs = 50;

} // namespace

// The engine's view of the toolkit's server. It remembers the connections the engine still
// holds, so that one whose peer has closed and that the engine leaves open is let go.
class SmartphoneKeypad::Sockets final : public phone_web::KeypadServer::Sockets {
public:
    toolkit::TcpServer* tcp = nullptr;
    phone_web::KeypadServer* engine = nullptr;
    std::function<std::int64_t()> nowUs;
    std::set<phone_web::ConnectionId> open;

    void send(phone_web::ConnectionId id, std::string_view bytes) override { tcp->send(id, bytes); }
    std::size_t unsent(phone_web::ConnectionId id) const override { return tcp->unsent(id); }
    void closeAfterSending(phone_web::ConnectionId id) override {
        if (open.erase(id) != 0)
            tcp->closeAfterSending(id);
    }
    void drop(phone_web::ConnectionId id) override {
        if (open.erase(id) != 0)
            tcp->drop(id);
    }
    // A head that has come whole is served before its connection is made to give way.
    void readPending(phone_web::ConnectionId id) override {
        if (!open.contains(id))
            return;
        const std::string bytes = tcp->read(id, phone_web::KeypadServer::maxReadPerTurn);
        if (!bytes.empty())
            engine->received(id, bytes, nowUs());
    }
};

SmartphoneKeypad::SmartphoneKeypad(toolkit::Application& app, InsidePhone& phone,
                                   const phone_web::KeypadPage& page, phone_web::HmacSha256 hmac,
                                   phone_web::Sha1 sha1, phone_web::RandomBytes random)
    : app_(app), phone_(phone), page_(page), hmac_(std::move(hmac)), sha1_(std::move(sha1)),
      random_(std::move(random)), sockets_(std::make_unique<Sockets>()) {
    sockets_->nowUs = [this] { return nowUs(); };
    timer_ = app_.Create<toolkit::Timer>();
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](toolkit::Object*) { settle(); };
    closingTimer_ = app_.Create<toolkit::Timer>();
    closingTimer_->SetEnabled(false);
    closingTimer_->SetInterval(closingCheckMs);
    closingTimer_->OnTimer = [this](toolkit::Object*) { letClosedGo(); };
    phone_.changed = [this] { phoneChanged(); };
    phoneChanged();
}

SmartphoneKeypad::~SmartphoneKeypad() {
    // Whoever shows the state is told nothing of the going.
    changed = nullptr;
    phone_.changed = nullptr;
    timer_->OnTimer = nullptr;
    timer_->SetEnabled(false);
    closingTimer_->OnTimer = nullptr;
    closingTimer_->SetEnabled(false);
    if (engine_)
        engine_->closeAll();
}

std::optional<toolkit::SocketAddress> SmartphoneKeypad::listening() const {
    if (!tcp_)
        return std::nullopt;
    return tcp_->address();
}

std::int64_t SmartphoneKeypad::nowUs() const {
    return app_.Backend().milliseconds() * 1000;
}

void SmartphoneKeypad::phoneChanged() {
    if (phone_.connected() && !tcp_ && state_.failure.empty())
        start();
    else if (!phone_.connected() && (tcp_ || !state_.failure.empty()))
        stop();
    if (engine_) {
        engine_->setScreen(phone_.screen());
        settle();
    }
}

void SmartphoneKeypad::start() {
    // Made at the first start, not with the program: the system's random source can cost a
    // start that never serves the page (under Wine, BCrypt brings GnuTLS in), and it is kept
    // for the next start, so the address once shown stays good.
    if (!secret_)
        secret_ = phone_web::WebSecret::generate(random_);
    if (!secret_) {
        setState({{}, "no random bytes for the page's secret", {}});
        return;
    }
    toolkit::TcpServer::Events events;
    events.accepted = [this](toolkit::ConnectionId id, const toolkit::SocketAddress& peer,
                             const toolkit::SocketAddress& local) {
        sockets_->open.insert(id);
        engine_->accepted(id, peer.address, local.address, local.port, nowUs());
        settle();
    };
    events.readable = [this](toolkit::ConnectionId id) {
        const std::string bytes = tcp_->read(id, phone_web::KeypadServer::maxReadPerTurn);
        if (sockets_->open.contains(id))
            engine_->received(id, bytes, nowUs());
        settle();
    };
    events.peerClosed = [this](toolkit::ConnectionId id) {
        engine_->peerClosed(id, nowUs());
        // What the engine keeps of a connection whose peer is gone is of no more use.
        sockets_->drop(id);
        settle();
    };
    toolkit::ListenResult listened = app_.Backend().listenTcp({}, std::move(events));
    if (!listened.server) {
        setState({{}, listened.failure, {}});
        return;
    }
    tcp_ = std::move(listened.server);
    sockets_->tcp = tcp_.get();
    phone_web::KeypadServer::Listener listener;
    listener.key = [this](phone_tool::PhoneKey key, bool pressed) {
        if (pressed)
            phone_.press(key);
        else
            phone_.release(key);
    };
    listener.changed = [this] {
        State next = state_;
        next.controllerDevice =
            engine_->status().controller ? engine_->status().controllerDevice : std::string();
        setState(next);
    };
    engine_ = std::make_unique<phone_web::KeypadServer>(
        *sockets_, *secret_, hmac_, sha1_, random_, std::move(listener),
        phone_web::KeypadServer::Options{phone_.screen().port});
    sockets_->engine = engine_.get();
    engine_->setPage(page_);
    const toolkit::SocketAddress at = tcp_->address();
    setState({engine_->pageAddress(at.address, at.port), {}, {}});
}

void SmartphoneKeypad::stop() {
    timer_->SetEnabled(false);
    if (engine_)
        engine_->closeAll();
    engine_.reset();
    sockets_->engine = nullptr;
    sockets_->open.clear();
    sockets_->tcp = nullptr;
    if (tcp_) {
        // Nothing is served from here on, but the pages' "going away" frames still have to
        // reach them: the server goes once they have, within the backend's close wait.
        tcp_->stopListening();
        if (tcp_->closing() > 0) {
            closingServers_.push_back(std::move(tcp_));
            closingTimer_->SetEnabled(true);
        }
        tcp_.reset();
    }
    setState({});
}

void SmartphoneKeypad::letClosedGo() {
    std::erase_if(closingServers_, [](const std::unique_ptr<toolkit::TcpServer>& server) {
        return server->closing() == 0;
    });
    closingTimer_->SetEnabled(!closingServers_.empty());
}

void SmartphoneKeypad::settle() {
    if (!engine_)
        return;
    const std::int64_t now = nowUs();
    engine_->poll(now);
    const std::optional<std::int64_t> due = engine_ ? engine_->nextDueUs() : std::nullopt;
    timer_->SetEnabled(false);
    if (!due)
        return;
    // The toolkit's timers count whole milliseconds: rounded up, so the engine is never early.
    const std::int64_t waitMs = std::max<std::int64_t>(1, (*due - now + 999) / 1000);
    timer_->SetInterval(static_cast<unsigned>(waitMs));
    timer_->SetEnabled(true);
}

void SmartphoneKeypad::setState(State state) {
    if (state == state_)
        return;
    state_ = std::move(state);
    if (changed)
        changed();
}

} // namespace smartphone
