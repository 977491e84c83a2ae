/*
 * Drives the headless platform's TCP server through its event callbacks, with in-process clients
 * as the peers. A test listens, connects clients and then runs the platform's message loop, which
 * makes the owner's callbacks log accepts, reads and closes. The log therefore shows both what was
 * told and in which order. Waiting is simulated by advancing the platform's clock, so the close
 * timeout is tested without real delay.
 */
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using toolkit::ConnectionId;
using toolkit::ListenOn;
using toolkit::SocketAddress;
using toolkit::TcpServer;
using toolkit::headless::HeadlessPlatform;
using toolkit::headless::TcpClient;

namespace {

// An owner that records what it is told and reads at most `perTurn` bytes a turn.
struct Owner {
    std::size_t perTurn = 1024;
    std::vector<std::string> log;
    std::vector<std::string> reads;
    // Declared last, so it is destroyed first, while the log its callbacks write to still exists.
    std::unique_ptr<TcpServer> server;

    // The callbacks capture this, so the Owner must stay in place while the server lives. The read
    // callback also goes through server, which must be set before the loop delivers any bytes.
    TcpServer::Events events() {
        return {
            [this](ConnectionId id, const SocketAddress& peer, const SocketAddress& local) {
                log.push_back("accepted " + std::to_string(id) + " " + peer.address + " " +
                              local.address + ":" + std::to_string(local.port));
            },
            [this](ConnectionId id) {
                reads.push_back(server->read(id, perTurn));
                log.push_back("read " + reads.back());
            },
            [this](ConnectionId id) { log.push_back("closed " + std::to_string(id)); },
        };
    }
};

struct HeadlessTcp : ::testing::Test {
    // Declared before owner, so it outlives the server that owner holds.
    HeadlessPlatform platform;
    Owner owner;

    // Returns void because ASSERT_TRUE leaves its function with a plain return; connect() returns
    // a value and so uses EXPECT_TRUE.
    void listen(ListenOn where = {"127.0.0.1", 0}) {
        toolkit::ListenResult result = platform.listenTcp(where, owner.events());
        ASSERT_TRUE(result.server) << result.failure;
        owner.server = std::move(result.server);
    }
    std::shared_ptr<TcpClient> connect(const std::string& from) {
        auto client = platform.connectTcp(from, owner.server->address());
        EXPECT_TRUE(client);
        return client;
    }
};

TEST_F(HeadlessTcp, ListensOnTheDefaultRouteAddressUnlessToldAndRefusesATakenPort) {
    platform.setDefaultRouteAddress("192.168.7.20");
    listen({});
    EXPECT_EQ(owner.server->address().address, "192.168.7.20");
    EXPECT_NE(owner.server->address().port, 0);
    const auto taken = platform.listenTcp({"192.168.7.20", owner.server->address().port}, {});
    EXPECT_FALSE(taken.server);
    EXPECT_FALSE(taken.failure.empty());
    // Nothing listens on port 1, so the connect yields no client.
    EXPECT_FALSE(platform.connectTcp("127.0.0.2", {"192.168.7.20", 1}));
}

// Each turn reads what the owner will take; the rest comes on later turns, with other
// messages of the loop between them, and the peer's close is told only after its last byte.
TEST_F(HeadlessTcp, ReadsAreBoundedPerTurnAndThePeersCloseComesAfterItsBytes) {
    listen();
    // Ten bytes at four a turn make reads of 4, 4 and 2, and the posted message runs after the
    // first of them.
    owner.perTurn = 4;
    auto client = connect("127.0.0.5");
    client->send("0123456789");
    client->close();
    platform.post([this] { owner.log.push_back("other"); });
    platform.processMessages();
    const std::string port = std::to_string(owner.server->address().port);
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"accepted 1 127.0.0.5 127.0.0.1:" + port, "read 0123",
                                        "other", "read 4567", "read 89", "closed 1"}));
}

TEST_F(HeadlessTcp, QueuedBytesWaitForAPeerThatReadsAndCloseAfterSendingDeliversThemFirst) {
    listen();
    auto client = connect("127.0.0.2");
    platform.processMessages();
    client->setReading(false);
    owner.server->send(1, "hello");
    // All five bytes of "hello" stay queued while the peer isn't reading.
    EXPECT_EQ(owner.server->unsent(1), 5u);
    owner.server->closeAfterSending(1);
    EXPECT_FALSE(client->closed());
    client->setReading(true);
    EXPECT_EQ(client->takeReceived(), "hello");
    EXPECT_TRUE(client->closed());
    EXPECT_FALSE(client->dropped());
}

TEST_F(HeadlessTcp, APeerThatNeverReadsIsDroppedWhenTheCloseWaitRunsOut) {
    listen();
    auto client = connect("127.0.0.2");
    platform.processMessages();
    client->setReading(false);
    owner.server->send(1, "never taken");
    owner.server->closeAfterSending(1);
    // One millisecond short of the limit the connection must still be open; the next one ends it.
    platform.advance(TcpServer::closeWaitMs - 1);
    EXPECT_FALSE(client->closed());
    platform.advance(1);
    EXPECT_TRUE(client->closed());
    EXPECT_TRUE(client->dropped());
    EXPECT_EQ(client->takeReceived(), "");
}

// After drop() or closeAfterSending() nothing more is told of the id, whatever the peer does;
// a server that goes away resets every connection it had.
TEST_F(HeadlessTcp, NothingIsToldOfAClosedIdAndAServerThatGoesResetsItsConnections) {
    listen();
    auto dropped = connect("127.0.0.2");
    auto kept = connect("127.0.0.3");
    platform.processMessages();
    // Ids count from 1 in order of connecting, so this is the first client.
    owner.server->drop(1);
    dropped->send("late");
    dropped->close();
    platform.processMessages();
    EXPECT_TRUE(dropped->dropped());
    EXPECT_EQ(owner.log.size(), 2u); // the two accepts
    EXPECT_THROW(owner.server->send(1, "x"), std::logic_error);
    owner.server.reset();
    EXPECT_TRUE(kept->closed());
    EXPECT_TRUE(kept->dropped());
}

} // namespace
