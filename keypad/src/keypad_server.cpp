/*
 * Serves the keypad page over HTTP and takes its keys over a WebSocket. Network events and times
 * are passed in, and answers go out through sockets_. In stage Head readHead() refuses a
 * connection, serves it the page or upgrades it; in stage Proof its first message must prove the
 * secret; join() then makes it the one controller, whose keys reach the listener. Until then it
 * holds a place in slots_. Sending and reporting can close a connection and erase its entry, so a
 * reference to it must not be used afterwards without a check.
 */
#include <phone_web/keypad_server.h>
#include <phone_web/websocket_accept.h>

#include <array>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace phone_web {

namespace {

using Kind = WebSocketReader::Kind;

// A colon marks an IPv6 address, which gets brackets so that its own colons stay apart from the
// one before the port.
std::string authorityOf(std::string_view address, std::uint16_t port) {
    // Appended, not prefixed: GCC 12 at -O3 warns wrongly of an overlapping copy when a
    // bracket is put in front of a string.
    const bool ipv6 = address.find(':') != std::string_view::npos;
    std::string authority;
    if (ipv6) {
        authority += '[';
    }
    authority += address;
    if (ipv6) {
        authority += ']';
    }
    authority += ':';
    authority += std::to_string(port);
    return authority;
}

// What the user is shown of the device that holds the keypad: a few words chosen here, never
// the User-Agent's own text, which its sender writes.
std::string deviceName(const std::optional<std::string>& userAgent, const std::string& peer) {
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
        {"Android", "Android phone"},
        {"iPhone", "iPhone"},
        {"iPad", "iPad"},
        {"CrOS", "Chromebook"},
        {"Windows", "Windows computer"},
        {"Macintosh", "Mac"},
        {"Linux", "Linux computer"},
    };
    std::string_view kind = "Browser";
    if (userAgent) {
        // The first mark found wins, so the order matters: an Android phone's User-Agent names
        // Linux too and must meet Android first.
        for (const auto& [mark, name] : kinds) {
            if (userAgent->find(mark) != std::string::npos) {
                kind = name;
                break;
            }
        }
    }
    return std::string(kind) + " " + peer;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        // Two digits for each byte, the high half first, so 0x0A gives "0a" and the length is
        // fixed.
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

} // namespace

KeypadServer::KeypadServer(Sockets& sockets, WebSecret secret, HmacSha256 hmac, Sha1 sha1,
                           RandomBytes random, Listener listener, Options options)
    : sockets_(sockets), secret_(std::move(secret)), hmac_(std::move(hmac)), sha1_(std::move(sha1)),
      random_(std::move(random)), listener_(std::move(listener)), options_(std::move(options)) {}

KeypadServer::~KeypadServer() = default;

void KeypadServer::setPage(std::string html) {
    page_ = std::move(html);
    // Such a page comes without sources for its script and style, so the policy has to allow them
    // inline.
    scriptSource_ = styleSource_ = "'unsafe-inline'";
}

void KeypadServer::setPage(const KeypadPage& page) {
    page_ = std::string(page.html);
    scriptSource_ = std::string(page.scriptSource);
    styleSource_ = std::string(page.styleSource);
}

void KeypadServer::setScreen(const KeypadProtocol::Screen& screen) {
    KeypadProtocol::Screen shown = screen;
    // The port shown is the configured one, whatever the caller put there.
    shown.port = options_.portName;
    screen_ = KeypadProtocol::encode(shown);
    // The screen is kept even with no controller, for join() to send. One equal to the last sent
    // is not sent again.
    if (!controller_ || screen_ == sentScreen_) {
        return;
    }
    // Noted before sending: a send that overruns drops the controller, and controllerLeft() then
    // clears this again.
    sentScreen_ = screen_;
    sendSealed(*controller_, connections_.at(*controller_), screen_);
}

// Null once the connection has been forgotten, which is how callers learn that a call in between
// closed it.
KeypadServer::Connection* KeypadServer::find(ConnectionId id) {
    auto found = connections_.find(id);
    return found == connections_.end() ? nullptr : &found->second;
}

void KeypadServer::accepted(ConnectionId id, std::string peerAddress, std::string localAddress,
                            std::uint16_t localPort, std::int64_t nowUs) {
    if (closed_) {
        sockets_.drop(id);
        return;
    }
    // Whoever must make way is first asked for what it has sent: a head that has come whole
    // is served, and only then is anyone dropped. One leaves for each newcomer, served or
    // dropped: the places may hold more than their number while all are within their grace.
    std::optional<ConnectionId> asked;
    while (std::optional<ConnectionId> victim = slots_.victimFor(peerAddress, nowUs)) {
        // A victim is asked once. Reading what it sent may change its standing and so who is
        // chosen next; only if the same one is chosen again is it dropped.
        if (victim != asked) {
            asked = victim;
            sockets_.readPending(*victim);
            // It was served or refused while being read, so its place is free.
            if (!find(*victim)) {
                break;
            }
            continue;
        }
        const Connection* leaving = find(*victim);
        // Read before forget() erases the entry. Only a connection that had sent something since
        // its last stage began counts as refused.
        const bool sentBytes = leaving && leaving->heard;
        sockets_.drop(*victim);
        forget(*victim);
        if (sentBytes) {
            ++status_.refusedRequests;
            changed();
        }
        break;
    }
    slots_.enter(id, peerAddress, nowUs);
    Connection& connection = connections_[id];
    connection.peer = std::move(peerAddress);
    // The host and port the client reached. Its request is judged against them, and the page's
    // policy lets it connect only there.
    connection.authority = authorityOf(localAddress, localPort);
    connection.acceptedUs = nowUs;
}

void KeypadServer::received(ConnectionId id, std::string_view bytes, std::int64_t nowUs) {
    Connection* connection = find(id);
    if (!connection || bytes.empty()) {
        return;
    }
    // The first bytes of a stage. upgrade() clears the flag, so it is set again by the first
    // frame; slots_ then leaves the answered entry as it is.
    if (!connection->heard) {
        connection->heard = true;
        slots_.heard(id);
    }
    if (connection->stage == Connection::Stage::Head) {
        readHead(id, *connection, bytes, nowUs);
    } else {
        readFrames(id, *connection, bytes, nowUs);
    }
}

void KeypadServer::peerClosed(ConnectionId id, std::int64_t) {
    if (!find(id)) {
        return;
    }
    // Whoever was the controller must be followed by controllerLeft(), or its keys would stay held
    // and the keypad in use.
    const bool wasController = controller_ == id;
    sockets_.closeAfterSending(id);
    forget(id);
    if (wasController) {
        controllerLeft();
    }
}

void KeypadServer::readHead(ConnectionId id, Connection& connection, std::string_view bytes,
                            std::int64_t nowUs) {
    // Only the new bytes (and the three before them) are searched for the head's end, so
    // that a head sent a byte at a time costs no more than one sent whole.
    const std::size_t searched = connection.head.size();
    // A head that comes whole is read straight from bytes; it is copied only when more must
    // follow.
    std::string_view view = bytes;
    if (searched > 0) {
        connection.head.append(bytes);
        view = connection.head;
    }
    // The end may be cut between reads: if the last one ended in CR LF CR, starting three bytes
    // back finds it once the LF comes.
    if (view.find("\r\n\r\n", searched < 3 ? 0 : searched - 3) == std::string_view::npos) {
        if (view.size() >= RequestHead::maxBytes) {
            refuseRequest(id, "400 Bad Request");
        } else if (searched == 0) {
            connection.head.assign(bytes);
        }
        return;
    }
    // view may point into connection.head, so parsing and judging come before anything that clears
    // it.
    RequestHead::Parsed parsed = RequestHead::parse(view);
    if (parsed.status != RequestHead::Status::Complete) {
        refuseRequest(id, "400 Bad Request");
        return;
    }
    switch (RequestGuard::judge(parsed.head, connection.authority)) {
    case RequestGuard::Verdict::Forbidden:
        refuseRequest(id, "403 Forbidden");
        return;
    case RequestGuard::Verdict::BadRequest:
        refuseRequest(id, "400 Bad Request");
        return;
    case RequestGuard::Verdict::Page:
        servePage(id, connection);
        return;
    case RequestGuard::Verdict::Keys:
        // What came behind the head already belongs to the WebSocket. It is copied because
        // upgrade() clears the head it may lie in.
        upgrade(id, connection, parsed.head, std::string(view.substr(parsed.length)), nowUs);
        return;
    }
}

// Answers and forgets the connection, so callers must return without touching it again. The
// listener is told last, when the count and the connections agree.
void KeypadServer::refuseRequest(ConnectionId id, const char* status) {
    sockets_.send(id, std::string("HTTP/1.1 ") + status +
                          "\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nCache-Control: "
                          "no-store\r\nConnection: close\r\n\r\n");
    sockets_.closeAfterSending(id);
    forget(id);
    ++status_.refusedRequests;
    changed();
}

void KeypadServer::servePage(ConnectionId id, const Connection& connection) {
    // The page's address holds the secret in its fragment: never cached, never sent on as a
    // referrer. The page reaches nothing but its own WebSocket.
    sockets_.send(id, "HTTP/1.1 200 OK\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n"
                      "Content-Length: " +
                          std::to_string(page_.size()) +
                          "\r\n"
                          "Cache-Control: no-store\r\n"
                          "Referrer-Policy: no-referrer\r\n"
                          "X-Content-Type-Options: nosniff\r\n"
                          "Content-Security-Policy: default-src 'none'; script-src " +
                          scriptSource_ + "; style-src " + styleSource_ +
                          "; img-src data:; connect-src ws://" + connection.authority +
                          "/keys; base-uri 'none'; form-action 'none'; frame-ancestors "
                          "'none'\r\n"
                          "Connection: close\r\n\r\n" +
                          page_);
    sockets_.closeAfterSending(id);
    forget(id);
}

// Answers the handshake and sends the challenge. The key is taken from the head unchecked, so this
// may only be called on the verdict Keys, which has to mean that the field is there.
void KeypadServer::upgrade(ConnectionId id, Connection& connection, const RequestHead& head,
                           std::string rest, std::int64_t nowUs) {
    std::array<std::uint8_t, 32> challenge{};
    // Without random bytes there is no fresh challenge, and an old one would let an old proof be
    // used again. So the request is refused before the 101 goes out.
    if (!random_ || !random_(challenge)) {
        refuseRequest(id, "503 Service Unavailable");
        return;
    }
    // No extension and no subprotocol is offered: the page needs neither.
    sockets_.send(id, "HTTP/1.1 101 Switching Protocols\r\n"
                      "Upgrade: websocket\r\n"
                      "Connection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                          webSocketAccept(*head.field("sec-websocket-key"), sha1_) + "\r\n\r\n");
    // A place is still held until the proof has come, with a grace of its own: the proof
    // needs a round trip and the page's reckoning.
    slots_.answered(id, nowUs);
    connection.stage = Connection::Stage::Proof;
    // From now on it tells whether anything came after the upgrade.
    connection.heard = false;
    connection.head.clear();
    connection.reader.emplace(maxFrameBytes);
    connection.auth.emplace(secret_, hmac_, challenge);
    connection.device = deviceName(head.field("user-agent"), connection.peer);
    connection.proofDueUs = nowUs + KeypadAuth::proofTimeoutUs;
    // On false the connection has been dropped and the reference is dead.
    if (!sendFrame(id, Kind::Text, connection.auth->challengeMessage())) {
        return;
    }
    if (!rest.empty()) {
        // Goes the usual way as frames, since the stage is Proof by now.
        received(id, rest, nowUs);
    }
}

// Feeds the bytes to the reader and each message to the handler of the connection's stage. A
// handler may erase the connection, so it is looked up again before each message and after the
// last.
void KeypadServer::readFrames(ConnectionId id, Connection& connection, std::string_view bytes,
                              std::int64_t nowUs) {
    std::vector<WebSocketReader::Message> messages;
    Connection* present = &connection;
    while (true) {
        // Owing its proof, a connection's first message decides whether anything after it is
        // read: a page turned away may have sent a flood behind its proof.
        const bool proving = present->stage == Connection::Stage::Proof;
        messages.clear();
        // A proof and a first key may come in one read: the first pass takes the proof alone, and
        // the next reads the key as the controller's.
        bytes.remove_prefix(present->reader->feed(
            bytes, messages, proving ? 1 : std::numeric_limits<std::size_t>::max()));
        for (const WebSocketReader::Message& message : messages) {
            present = find(id);
            if (!present) {
                return;
            }
            const bool goOn = present->stage == Connection::Stage::Proof
                                  ? proofMessage(id, *present, message, nowUs)
                                  : controllerMessage(id, *present, message, nowUs);
            if (!goOn) {
                return;
            }
        }
        present = find(id);
        if (!present) {
            return;
        }
        if (bytes.empty() || present->reader->fault()) {
            break;
        }
    }
    // Messages that were complete before the fault have been handled by now.
    if (std::optional<std::uint16_t> fault = present->reader->fault()) {
        // Before the proof any fault is a refused request. After it only an oversized message is
        // counted, though every fault closes the connection.
        if (present->stage == Connection::Stage::Proof) {
            ++status_.refusedRequests;
        } else if (*fault == WebSocketReader::closeTooBig) {
            ++status_.refusedMessages;
        }
        closeWebSocket(id, *fault, "protocol error");
        changed();
    }
}

// Judges the first message after the upgrade and returns whether reading may go on. poll() sees to
// the deadline.
bool KeypadServer::proofMessage(ConnectionId id, Connection& connection,
                                const WebSocketReader::Message& message, std::int64_t nowUs) {
    if (message.kind == Kind::Close) {
        answerClose(id, message);
        return false;
    }
    // Anything but one whole text ends it here, a ping or the first fragment of a proof included.
    if (message.kind != Kind::Text || !connection.auth->acceptProof(message.payload)) {
        // Not told whether the keypad is in use: that is for those who hold the secret.
        ++status_.refusedRequests;
        closeWebSocket(id, WebSocketReader::closePolicy, "no proof");
        changed();
        return false;
    }
    if (controller_) {
        ++status_.turnedAway;
        // Only those who have proved the secret get this far, so they may be told that the keypad
        // is in use.
        log("web_turned_away", connection.peer);
        // Dropped at once: nothing more it sends is read.
        if (sendSealed(id, connection, KeypadProtocol::inUse)) {
            closeWebSocket(id, WebSocketReader::closePolicy, "the keypad is in use");
        }
        changed();
        return false;
    }
    join(id, connection, nowUs);
    // False when sending the screen overran and join() lost the connection again.
    return controller_ == id;
}

void KeypadServer::join(ConnectionId id, Connection& connection, std::int64_t nowUs) {
    // The controller gives up its place, so a newcomer can no longer push it out.
    slots_.release(id);
    connection.stage = Connection::Stage::Controller;
    controller_ = id;
    // A copy, because the log still needs it when the connection is gone.
    controllerPeer_ = connection.peer;
    session_ = std::make_unique<KeypadSession>([this](phone_tool::PhoneKey key, bool pressed) {
        if (listener_.key) {
            listener_.key(key, pressed);
        }
    });
    lastHeardUs_ = nowUs;
    nextPingUs_ = nowUs + pingIntervalUs;
    lastPing_.clear();
    status_.controller = true;
    status_.controllerDevice = connection.device;
    log("web_controller:joined", controllerPeer_);
    sentScreen_ = screen_;
    // On failure controllerLeft() has already undone the joining and told the listener, so nothing
    // is left to report.
    if (!screen_.empty() && !sendSealed(id, connection, screen_)) {
        return;
    }
    changed();
}

// Handles one message of the controller and returns whether reading may go on. The session judges
// each kind, and what it refuses is counted below.
bool KeypadServer::controllerMessage(ConnectionId id, Connection& connection,
                                     const WebSocketReader::Message& message, std::int64_t nowUs) {
    KeypadSession::Outcome outcome = KeypadSession::Outcome::Heard;
    switch (message.kind) {
    case Kind::Close:
        answerClose(id, message);
        return false;
    case Kind::Pong:
        // Only the answer to the server's own ping shows that the page reads what it is sent;
        // any other pong is one more frame of a flood.
        if (!lastPing_.empty() && message.payload == lastPing_) {
            // Besides joining, this alone puts off the silence limit: keys and pings from the page
            // do not.
            lastHeardUs_ = nowUs;
            return true;
        }
        outcome = session_->unasked(nowUs);
        break;
    case Kind::Fragment:
        outcome = session_->unasked(nowUs);
        break;
    case Kind::Ping:
        outcome = session_->ping(nowUs);
        // A ping the session refuses gets no pong, so a flood of them is not answered in kind.
        if (outcome == KeypadSession::Outcome::Heard &&
            !sendFrame(id, Kind::Pong, message.payload)) {
            return false;
        }
        break;
    case Kind::Binary:
        outcome = session_->refuse();
        break;
    case Kind::Text: {
        std::optional<std::string> inner = connection.auth->open(message.payload);
        // A text that does not open, for its form, number or MAC, never reaches receive().
        outcome = inner ? session_->receive(*inner, nowUs) : session_->refuseAndLetGo(nowUs);
        break;
    }
    }
    // The keys' owner may have closed the server from inside.
    if (controller_ != id) {
        return false;
    }
    if (outcome != KeypadSession::Outcome::Refused) {
        return true;
    }
    countRefusedMessage();
    // The session counts for this controller alone, while status_ goes on counting from one
    // controller to the next.
    if (session_->refused() >= maxRefusedMessages) {
        closeWebSocket(id, WebSocketReader::closePolicy, "too many refused messages");
        return false;
    }
    return true;
}

// Sends a frame and then looks at what is still unsent. False means that the client took its data
// too slowly and has been dropped, so the caller must stop using the connection.
bool KeypadServer::sendFrame(ConnectionId id, Kind kind, std::string_view payload) {
    sockets_.send(id, WebSocketReader::frame(kind, payload));
    if (sockets_.unsent(id) <= maxUnsentBytes) {
        return true;
    }
    if (controller_ == id) {
        log("web_overrun", controllerPeer_);
    }
    dropConnection(id);
    return false;
}

// Needs a connection that has proved itself; each call uses up the next number of its counter.
bool KeypadServer::sendSealed(ConnectionId id, Connection& connection, std::string_view inner) {
    return sendFrame(id, Kind::Text, connection.auth->seal(inner));
}

// Sends the close frame and forgets the connection at once, so the caller's reference is dead
// afterwards. If it was the controller, its keys are let go too.
void KeypadServer::closeWebSocket(ConnectionId id, std::uint16_t code, std::string_view reason) {
    const bool wasController = controller_ == id;
    // No close wait: what the client sends after this is never read.
    sockets_.send(id, WebSocketReader::closeFrame(code, reason));
    sockets_.closeAfterSending(id);
    forget(id);
    if (wasController) {
        controllerLeft();
    }
}

void KeypadServer::answerClose(ConnectionId id, const WebSocketReader::Message& message) {
    // Answers with the client's own code. 1005 only reports that none came and may not be sent, so
    // 1000 goes out instead.
    closeWebSocket(id,
                   message.closeCode == WebSocketReader::closeNoStatus
                       ? WebSocketReader::closeNormal
                       : message.closeCode,
                   {});
}

// Ends a connection without a close frame, for one that is silent, does not read or has no
// WebSocket yet.
void KeypadServer::dropConnection(ConnectionId id) {
    const bool wasController = controller_ == id;
    sockets_.drop(id);
    forget(id);
    if (wasController) {
        controllerLeft();
    }
}

void KeypadServer::forget(ConnectionId id) {
    // Both must go together: a place left behind would go on counting against its address.
    slots_.release(id);
    connections_.erase(id);
}

// Called after forget(). controller_ is cleared before any listener runs, because a setScreen()
// from there would otherwise look for the erased connection and throw.
void KeypadServer::controllerLeft() {
    controller_.reset();
    std::unique_ptr<KeypadSession> session = std::move(session_);
    lastPing_.clear();
    sentScreen_.clear();
    status_.controller = false;
    status_.controllerDevice.clear();
    // Reports the release of keys still down, so none stays pressed after the page has gone.
    // status_ already shows no controller by then.
    session->releaseAll();
    log("web_controller:left", controllerPeer_);
    changed();
}

void KeypadServer::countRefusedMessage() {
    ++status_.refusedMessages;
    changed();
}

void KeypadServer::poll(std::int64_t nowUs) {
    // Ids are gathered first, because closing a connection erases it from the map the loop walks.
    std::vector<ConnectionId> silent, late, unproven;
    for (const auto& [id, connection] : connections_) {
        if (connection.stage == Connection::Stage::Head) {
            if (!connection.heard && nowUs >= connection.acceptedUs + silentHeadUs) {
                silent.push_back(id);
            } else if (connection.heard && nowUs >= connection.acceptedUs + headTimeoutUs) {
                late.push_back(id);
            }
        } else if (connection.stage == Connection::Stage::Proof && nowUs >= connection.proofDueUs) {
            unproven.push_back(id);
        }
    }
    // A connection that sent nothing is a browser's spare, opened in case, or a place held:
    // closed, not refused. A head that has begun may take a little longer.
    for (ConnectionId id : silent) {
        // Looked up again, since closing an earlier one calls the listener, which may have closed
        // this one.
        if (find(id)) {
            dropConnection(id);
        }
    }
    for (ConnectionId id : late) {
        if (find(id)) {
            refuseRequest(id, "408 Request Timeout");
        }
    }
    for (ConnectionId id : unproven) {
        if (find(id)) {
            ++status_.refusedRequests;
            closeWebSocket(id, WebSocketReader::closePolicy, "no proof");
            changed();
        }
    }
    if (session_ && session_->letGoIfQuiet(nowUs)) {
        log("web_quiet", controllerPeer_);
    }
    // Silence is looked at only when a ping is due, so a controller may outlast the limit by up to
    // one interval.
    if (!controller_ || nowUs < nextPingUs_) {
        return;
    }
    if (nowUs - lastHeardUs_ > silenceLimitUs) {
        dropConnection(*controller_);
        return;
    }
    // Unguessable, so that only a client that reads the ping can answer it.
    std::array<std::uint8_t, 8> ping{};
    // random_ is set here: a controller exists only after upgrade() has drawn its challenge from
    // it.
    if (!random_(ping)) {
        closeWebSocket(*controller_, 1011, "no random source");
        return;
    }
    // Set before sending, for controllerMessage() to compare the pong with. A pong that answers an
    // earlier ping no longer counts.
    lastPing_ = hex(ping);
    nextPingUs_ = nowUs + pingIntervalUs;
    sendFrame(*controller_, Kind::Ping, lastPing_);
}

// The earliest time at which poll() has something to do, or nothing when no deadline runs.
// Whatever poll() waits for must be considered here too, or it would be acted on late.
std::optional<std::int64_t> KeypadServer::nextDueUs() const {
    std::optional<std::int64_t> due;
    auto consider = [&due](std::int64_t at) {
        if (!due || at < *due) {
            due = at;
        }
    };
    for (const auto& [id, connection] : connections_) {
        if (connection.stage == Connection::Stage::Head) {
            // The same choice as in poll(): the first byte replaces the limit for silence with the
            // one for a whole head, both counted from acceptance.
            consider(connection.acceptedUs + (connection.heard ? headTimeoutUs : silentHeadUs));
        } else if (connection.stage == Connection::Stage::Proof) {
            consider(connection.proofDueUs);
        }
    }
    if (controller_) {
        // The silence limit needs no time of its own, as it is checked when the ping is due.
        consider(nextPingUs_);
        if (std::optional<std::int64_t> letGo = session_->letGoAtUs()) {
            consider(*letGo);
        }
    }
    return due;
}

void KeypadServer::closeAll() {
    // Set first, so that a connection accepted while the others are closing is dropped.
    closed_ = true;
    std::vector<ConnectionId> ids;
    for (const auto& entry : connections_) {
        ids.push_back(entry.first);
    }
    for (ConnectionId id : ids) {
        const Connection* connection = find(id);
        if (!connection) {
            continue;
        }
        // Before the upgrade the client does not speak WebSocket yet, so a close frame would mean
        // nothing to it.
        if (connection->stage == Connection::Stage::Head) {
            dropConnection(id);
        } else {
            closeWebSocket(id, WebSocketReader::closeGoingAway, "going away");
        }
    }
}

// The secret goes into the fragment, which a browser keeps to itself and does not send with its
// request.
std::string KeypadServer::pageAddress(std::string_view host, std::uint16_t port) const {
    // An IPv6 host without brackets gets them from authorityOf(); one that has them already, or a
    // name, is used as it is. The colon found first means that host is not empty when front() is
    // read.
    const bool bare = host.find(':') != std::string_view::npos && host.front() != '[';
    return "http://" +
           (bare ? authorityOf(host, port) : std::string(host) + ":" + std::to_string(port)) +
           "/#" + secret_.text();
}

void KeypadServer::log(std::string_view kind, std::string_view detail) const {
    if (listener_.log) {
        listener_.log(kind, detail);
    }
}

void KeypadServer::changed() const {
    if (listener_.changed) {
        listener_.changed();
    }
}

} // namespace phone_web
