#pragma once

#include <phone_tool/phone_key.h>
#include <phone_web/head_slots.h>
#include <phone_web/keypad_auth.h>
#include <phone_web/keypad_crypto.h>
#include <phone_web/keypad_page.h>
#include <phone_web/keypad_protocol.h>
#include <phone_web/keypad_session.h>
#include <phone_web/request_guard.h>
#include <phone_web/web_secret.h>
#include <phone_web/websocket_frames.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace phone_web {

using ConnectionId = std::uint64_t;

// The keypad page's server without a network or a clock of its own: its callers' sockets move
// the bytes and its callers' clock tells the time, so that every program that serves the page
// runs the same judgement. It serves the page at "/" and its WebSocket at "/keys" to one page
// at a time: a page proves that it holds the secret by answering its connection's challenge,
// the first to do so holds the keypad until it goes (closes, is hidden, stops answering pings),
// and another one is told the keypad is in use and dropped. Request heads are judged before
// anything is upgraded; a flood of slow or silent connections cannot keep a page out
// (HeadSlots); the controller's keys are let go of when it goes quiet holding them
// (KeypadSession), and every message after the proof is sealed (KeypadAuth).
class KeypadServer {
public:
    // Shells read at most this many bytes from one connection per turn of their loop, so that
    // one client cannot hold the loop.
    static constexpr std::size_t maxReadPerTurn = 16 * 1024;
    // How long a connection may send nothing (a browser's spare, or a place held), and how
    // long its whole head may take.
    static constexpr std::int64_t silentHeadUs = 1'000'000;
    static constexpr std::int64_t headTimeoutUs = 5'000'000;
    // The controller is pinged this often and let go when nothing has come from it for
    // silenceLimitUs (a phone that locked its screen or left the network).
    static constexpr std::int64_t pingIntervalUs = 2'000'000;
    static constexpr std::int64_t silenceLimitUs = 6'000'000;
    // A message this large closes the connection; smaller ones over KeypadAuth::maxSealedBytes
    // are only refused.
    static constexpr std::size_t maxFrameBytes = 1024;
    // A controller that keeps sending what is refused is let go after this many.
    static constexpr std::size_t maxRefusedMessages = 100;
    // A controller with more than this waiting to be sent does not read: it is dropped.
    static constexpr std::size_t maxUnsentBytes = 64 * 1024;

    // What the engine asks of the sockets beneath it. The shell queues what it is given (it
    // never blocks) and tells how much is still unsent.
    class Sockets {
    public:
        virtual ~Sockets() = default;
        virtual void send(ConnectionId id, std::string_view bytes) = 0;
        virtual std::size_t unsent(ConnectionId id) const = 0;
        // Sends what is queued, then closes. The shell calls nothing more for this id.
        virtual void closeAfterSending(ConnectionId id) = 0;
        // Closes at once, dropping what is queued. The shell calls nothing more for this id.
        virtual void drop(ConnectionId id) = 0;
        // Asked of a connection that is about to make way for a newcomer: a shell that holds
        // bytes of it not yet handed over (the system's, beyond the turn's bound) may hand
        // them to received() from inside this call, so that a head that has come whole is
        // served rather than dropped.
        virtual void readPending(ConnectionId) {}
    };
    struct Options {
        std::string portName; // e.g. "COM9", shown on the page
    };
    struct Status {
        bool controller = false;
        // A short name for the user, e.g. "Android phone 127.0.0.2" (from User-Agent and
        // address).
        std::string controllerDevice;
        std::size_t refusedRequests = 0; // 400, 403, 408, made way with bytes sent, no proof
        std::size_t refusedMessages = 0; // malformed, forged, unknown keys, over the rate, too big
        std::size_t turnedAway = 0;      // pages told the keypad is in use
    };
    // Events the owner may want: log lines, changes of Status.
    struct Listener {
        std::function<void(phone_tool::PhoneKey key, bool pressed)> key;
        std::function<void()> changed;
        // `kind`: "web_controller:joined", "web_controller:left", "web_turned_away",
        // "web_quiet" or "web_overrun"; `detail`: the peer's address. May be empty.
        std::function<void(std::string_view kind, std::string_view detail)> log;
    };

    KeypadServer(Sockets& sockets, WebSecret secret, HmacSha256 hmac, Sha1 sha1, RandomBytes random,
                 Listener listener, Options options);
    ~KeypadServer();
    KeypadServer(const KeypadServer&) = delete;
    KeypadServer& operator=(const KeypadServer&) = delete;

    // The page (HTML) served at "/": built into the program by the build. With only its
    // HTML, its content security policy allows any inline script and style; with the sources
    // the build made for its own (hashes), only those.
    void setPage(std::string html);
    void setPage(const KeypadPage& page);
    // What the phone's screen shows, for the page; sent to the controller when it changes.
    // Its port is Options::portName.
    void setScreen(const KeypadProtocol::Screen& screen);
    // The shell's events. `peer` and `local` are numeric addresses ("127.0.0.1", "::1"),
    // ports separately.
    void accepted(ConnectionId id, std::string peerAddress, std::string localAddress,
                  std::uint16_t localPort, std::int64_t nowUs);
    void received(ConnectionId id, std::string_view bytes, std::int64_t nowUs);
    void peerClosed(ConnectionId id, std::int64_t nowUs);
    // Runs what is due (silent heads, head timeouts, pings, the quiet let-go, proofs not
    // given); the shell calls it at nextDueUs() or later, and after any event.
    void poll(std::int64_t nowUs);
    std::optional<std::int64_t> nextDueUs() const;
    // Going away: every connection closed (1001), the controller's keys let go. Connections
    // accepted afterwards are dropped at once.
    void closeAll();
    const Status& status() const { return status_; }
    // The page's address for the user's eyes: "http://<host>:<port>/#<secret>".
    std::string pageAddress(std::string_view host, std::uint16_t port) const;

private:
    struct Connection {
        enum class Stage { Head, Proof, Controller };
        Stage stage = Stage::Head;
        std::string peer;
        std::string authority; // "<local address>:<port>", as the Host field must name it
        std::int64_t acceptedUs = 0;
        bool heard = false; // sent bytes in its present stage
        std::string head;   // a head still coming
        std::optional<WebSocketReader> reader;
        std::optional<KeypadAuth> auth;
        std::string device;
        std::int64_t proofDueUs = 0;
    };

    Connection* find(ConnectionId id);
    void readHead(ConnectionId id, Connection& connection, std::string_view bytes,
                  std::int64_t nowUs);
    void refuseRequest(ConnectionId id, const char* status);
    void servePage(ConnectionId id, const Connection& connection);
    void upgrade(ConnectionId id, Connection& connection, const RequestHead& head, std::string rest,
                 std::int64_t nowUs);
    void readFrames(ConnectionId id, Connection& connection, std::string_view bytes,
                    std::int64_t nowUs);
    // Whether the connection is still there, and still the controller or owing its proof.
    bool proofMessage(ConnectionId id, Connection& connection,
                      const WebSocketReader::Message& message, std::int64_t nowUs);
    bool controllerMessage(ConnectionId id, Connection& connection,
                           const WebSocketReader::Message& message, std::int64_t nowUs);
    void join(ConnectionId id, Connection& connection, std::int64_t nowUs);
    // False when the frame made the connection overrun what may wait for it, and it is gone.
    bool sendFrame(ConnectionId id, WebSocketReader::Kind kind, std::string_view payload);
    bool sendSealed(ConnectionId id, Connection& connection, std::string_view inner);
    void closeWebSocket(ConnectionId id, std::uint16_t code, std::string_view reason);
    // The client's close frame, answered with its own code as the closing handshake asks.
    void answerClose(ConnectionId id, const WebSocketReader::Message& message);
    void dropConnection(ConnectionId id);
    void forget(ConnectionId id);
    void controllerLeft();
    void countRefusedMessage();
    void log(std::string_view kind, std::string_view detail) const;
    void changed() const;

    Sockets& sockets_;
    WebSecret secret_;
    HmacSha256 hmac_;
    Sha1 sha1_;
    RandomBytes random_;
    Listener listener_;
    Options options_;
    HeadSlots slots_;
    std::string page_;
    std::string scriptSource_ = "'unsafe-inline'";
    std::string styleSource_ = "'unsafe-inline'";
    std::string screen_;
    std::map<ConnectionId, Connection> connections_;
    std::optional<ConnectionId> controller_;
    std::unique_ptr<KeypadSession> session_;
    std::string controllerPeer_;
    std::string sentScreen_;
    std::int64_t lastHeardUs_ = 0;
    std::int64_t nextPingUs_ = 0;
    std::string lastPing_;
    Status status_;
    bool closed_ = false;
};

} // namespace phone_web
