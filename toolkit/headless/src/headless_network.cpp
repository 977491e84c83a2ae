/*
 * Plays TCP for tests in memory, with two byte queues per connection and messages on the
 * platform's virtual-clock loop in place of sockets. What a client sends waits in the inbox until
 * a posted turn tells the server's owner to read it; what the server sends passes through the
 * outbox straight to a client that reads. Both ends work on the same map of servers, finding their
 * connection by server key and connection id. An entry goes as soon as its connection ends, so it
 * must be looked up again after anything that runs a handler or delivers bytes.
 */
#include <toolkit/headless/headless_platform.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace toolkit::headless {

// The platform and its servers share ownership. Clients hold it weakly, as each connection owns
// its client and a strong pointer back would make a cycle.
struct HeadlessNetwork : std::enable_shared_from_this<HeadlessNetwork> {
    struct Connection {
        std::shared_ptr<TcpClient> client;
        std::string inbox;  // sent by the client, not read by the server yet
        std::string outbox; // sent by the server, not taken by the client yet
        bool peerClosed = false;
        bool peerClosedTold = false;
        // Keeps at most one turn queued: three sends before the next dispatch give one turn that
        // sees all their bytes.
        bool turnPending = false;
        // Set by closeAfterSending; the entry then stays just for the client to take the outbox or
        // for the wait to run out.
        bool closing = false;
    };
    struct Server {
        SocketAddress address;
        TcpServer::Events events;
        std::map<ConnectionId, Connection> connections;
        ConnectionId nextId = 1;
        bool listening = true;
    };

    explicit HeadlessNetwork(HeadlessPlatform& p) : platform(p) {}

    // Null is a normal answer for a message that runs after its connection or server has gone.
    Connection* find(std::uint64_t server, ConnectionId id) {
        auto s = servers.find(server);
        if (s == servers.end())
            return nullptr;
        auto c = s->second.connections.find(id);
        return c == s->second.connections.end() ? nullptr : &c->second;
    }

    // One turn of the loop for a connection: the owner reads, and is asked again later while
    // bytes are left, as a desktop's socket notifier would.
    void schedule(std::uint64_t server, ConnectionId id) {
        Connection* c = find(server, id);
        if (c == nullptr || c->turnPending)
            return;
        c->turnPending = true;
        platform.post([weak = weak_from_this(), server, id] {
            if (auto self = weak.lock())
                self->turn(server, id);
        });
    }

    void turn(std::uint64_t server, ConnectionId id) {
        Connection* c = find(server, id);
        if (c == nullptr)
            return;
        // Cleared before the handler runs, so that bytes arriving while it runs can queue another
        // turn.
        c->turnPending = false;
        // A copy, since a handler may destroy the server, and the stored functions with it, while
        // one of them is running.
        const auto events = servers.at(server).events;
        // A closing connection's bytes are read by no one: its id is no longer the owner's.
        if (c->closing) {
            c->inbox.clear();
            return;
        }
        if (!c->inbox.empty()) {
            if (events.readable)
                events.readable(id);
            // Looked up afresh, as the handler may have ended the connection. With 10 bytes
            // waiting and 4 read, the 6 left get another turn; an emptied inbox gets one only if
            // the client has closed, so that the close is told after the last byte.
            if (Connection* after = find(server, id); after != nullptr && !after->inbox.empty())
                schedule(server, id);
            else if (after != nullptr && after->peerClosed)
                schedule(server, id);
            return;
        }
        if (c->peerClosed && !c->peerClosedTold && !c->closing) {
            c->peerClosedTold = true;
            if (events.peerClosed)
                events.peerClosed(id);
        }
    }

    // Moves what the server sent to a client that reads; a closing connection ends once all
    // of it is taken.
    void deliver(std::uint64_t server, ConnectionId id) {
        Connection* c = find(server, id);
        if (c == nullptr)
            return;
        if (c->client->reading_ && !c->client->closedHere_) {
            c->client->received_ += c->outbox;
            c->outbox.clear();
        }
        if (c->closing && c->outbox.empty())
            end(server, id, false);
    }

    // The connection must exist. The client is marked before the erase, which may release the last
    // pointer to it.
    void end(std::uint64_t server, ConnectionId id, bool reset) {
        auto& connections = servers.at(server).connections;
        auto c = connections.find(id);
        closeClient(*c->second.client, reset);
        connections.erase(c);
    }

    // TcpClient befriends this struct but not HeadlessTcpServer, which reaches the client's
    // private flags through this function and the next.
    static void closeClient(TcpClient& client, bool reset) {
        client.closed_ = true;
        client.dropped_ = reset;
    }
    static bool closedByClient(const TcpClient& client) { return client.closedHere_; }

    HeadlessPlatform& platform;
    std::string defaultRoute = "127.0.0.1";
    std::uint16_t nextPort = 49152;
    std::uint16_t nextClientPort = 40000;
    // Keys are not reused, so a late message for a destroyed server cannot reach a newer one.
    std::uint64_t nextServer = 1;
    std::map<std::uint64_t, Server> servers;
};

namespace {

class HeadlessTcpServer final : public TcpServer {
public:
    HeadlessTcpServer(std::shared_ptr<HeadlessNetwork> network, std::uint64_t key)
        : network_(std::move(network)), key_(key) {}

    // Clients still connected see a drop. With the entry erased, messages still queued for this
    // server find nothing and do nothing.
    ~HeadlessTcpServer() override {
        auto s = network_->servers.find(key_);
        for (auto& [id, connection] : s->second.connections)
            HeadlessNetwork::closeClient(*connection.client, true);
        network_->servers.erase(s);
    }

    SocketAddress address() const override { return network_->servers.at(key_).address; }

    std::string read(ConnectionId id, std::size_t most) override {
        HeadlessNetwork::Connection& c = connection(id);
        std::string bytes = c.inbox.substr(0, most);
        c.inbox.erase(0, bytes.size());
        return bytes;
    }

    void send(ConnectionId id, std::string_view bytes) override {
        HeadlessNetwork::Connection& c = connection(id);
        if (HeadlessNetwork::closedByClient(*c.client))
            return;
        c.outbox += bytes;
        network_->deliver(key_, id);
    }

    // Above zero only while the client has stopped reading, as deliver otherwise empties the
    // outbox within send.
    std::size_t unsent(ConnectionId id) const override {
        return network_->find(key_, id)->outbox.size();
    }

    // Ends the connection at once if nothing is left to take, or later when setReading lets the
    // client take the rest. If that has not happened after closeWaitMs, the posted message drops
    // it.
    void closeAfterSending(ConnectionId id) override {
        HeadlessNetwork::Connection& c = connection(id);
        c.closing = true;
        if (HeadlessNetwork::closedByClient(*c.client))
            c.outbox.clear();
        network_->deliver(key_, id);
        // deliver may have erased the connection, so `c` must not be used from here on.
        if (network_->find(key_, id) == nullptr)
            return;
        auto& platform = network_->platform;
        platform.postAt(platform.now() + closeWaitMs,
                        [weak = std::weak_ptr<HeadlessNetwork>(network_), key = key_, id] {
                            if (auto network = weak.lock(); network && network->find(key, id))
                                network->end(key, id, true);
                        });
    }

    void drop(ConnectionId id) override {
        // Called for its check alone: it throws for an unknown id, while end needs a connection
        // that exists.
        connection(id);
        network_->end(key_, id, true);
    }

    // Accepted connections carry on, and the address becomes free for another server.
    void stopListening() override { network_->servers.at(key_).listening = false; }

    std::size_t closing() const override {
        std::size_t count = 0;
        for (const auto& [id, connection] : network_->servers.at(key_).connections)
            count += connection.closing ? 1 : 0;
        return count;
    }

private:
    HeadlessNetwork::Connection& connection(ConnectionId id) const {
        HeadlessNetwork::Connection* c = network_->find(key_, id);
        if (c == nullptr)
            throw std::logic_error("no such connection");
        return *c;
    }

    std::shared_ptr<HeadlessNetwork> network_;
    std::uint64_t key_;
};

} // namespace

void TcpClient::send(std::string_view bytes) {
    auto network = network_.lock();
    if (!network || closed_ || closedHere_)
        return;
    // Found without a check because whatever erases a connection also sets its client's closed_,
    // tested above.
    network->find(server_, id_)->inbox += bytes;
    network->schedule(server_, id_);
}

std::string TcpClient::takeReceived() {
    return std::exchange(received_, {});
}

void TcpClient::setReading(bool reading) {
    reading_ = reading;
    if (auto network = network_.lock(); network && !closed_)
        network->deliver(server_, id_);
}

// Bytes sent earlier stay in the inbox for the server, while those queued for this client are
// discarded. The turn brings the news to the owner; deliver ends the connection here if the server
// was already closing it.
void TcpClient::close() {
    auto network = network_.lock();
    if (!network || closed_ || closedHere_)
        return;
    closedHere_ = true;
    HeadlessNetwork::Connection* c = network->find(server_, id_);
    c->peerClosed = true;
    c->outbox.clear();
    network->schedule(server_, id_);
    network->deliver(server_, id_);
}

void HeadlessPlatform::setDefaultRouteAddress(std::string address) {
    if (!network_)
        network_ = std::make_shared<HeadlessNetwork>(*this);
    network_->defaultRoute = std::move(address);
}

ListenResult HeadlessPlatform::listenTcp(const ListenOn& where, TcpServer::Events events) {
    if (!network_)
        network_ = std::make_shared<HeadlessNetwork>(*this);
    // Port 0 takes the next free-running number: the first such server gets 49152, the second
    // 49153.
    SocketAddress address{where.address.empty() ? network_->defaultRoute : where.address,
                          where.port != 0 ? where.port : network_->nextPort++};
    for (const auto& [key, server] : network_->servers) {
        if (server.listening && server.address == address)
            return {nullptr, "Address already in use"};
    }
    const std::uint64_t key = network_->nextServer++;
    network_->servers[key] = HeadlessNetwork::Server{address, std::move(events), {}, 1, true};
    return {std::make_unique<HeadlessTcpServer>(network_, key), {}};
}

// The client is returned before the server has accepted it and may send at once: the accept
// message is posted first, ahead of the turn for those bytes.
std::shared_ptr<TcpClient> HeadlessPlatform::connectTcp(const std::string& fromAddress,
                                                        const SocketAddress& server) {
    if (!network_)
        return nullptr;
    for (auto& entry : network_->servers) {
        const std::uint64_t key = entry.first;
        HeadlessNetwork::Server& listening = entry.second;
        if (!listening.listening || listening.address != server)
            continue;
        auto client = std::make_shared<TcpClient>();
        client->network_ = network_;
        client->server_ = key;
        client->id_ = listening.nextId++;
        client->local_ = {fromAddress, network_->nextClientPort++};
        listening.connections[client->id_].client = client;
        post([weak = std::weak_ptr<HeadlessNetwork>(network_), key, id = client->id_,
              peer = client->local_, local = server] {
            auto network = weak.lock();
            if (!network || !network->find(key, id))
                return;
            // Still in the backlog when the server stopped listening: refused, as a system's
            // would be.
            if (!network->servers.at(key).listening) {
                network->end(key, id, true);
                return;
            }
            // Copied out, as in turn, because the handler may destroy the server; schedule then
            // finds no connection and returns.
            if (const auto accepted = network->servers.at(key).events.accepted)
                accepted(id, peer, local);
            network->schedule(key, id);
        });
        return client;
    }
    return nullptr;
}

} // namespace toolkit::headless
