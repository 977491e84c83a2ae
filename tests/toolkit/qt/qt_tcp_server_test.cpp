// The Qt backend's TCP server on the loopback address, in real time on Qt's event loop. What
// must happen is waited for; the time limits only guard against a hang.

#include "tcp_server.h"

#include <toolkit/qt/qt_platform.h>
#include <toolkit/tcp_server.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace toolkit;

namespace {

qt::QtPlatform* thePlatform = nullptr;

bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct QtTcpServer : ::testing::Test {
    std::unique_ptr<TcpServer> server, flooded;
    std::size_t perTurn = 1000;
    std::size_t largestRead = 0;
    std::string got;
    ConnectionId accepted = 0;
    SocketAddress peer, local;
    bool peerClosed = false;
    bool readAfterClose = false;

    void SetUp() override {
        ListenResult result = thePlatform->listenTcp(
            {"127.0.0.1", 0},
            {[this](ConnectionId id, const SocketAddress& p, const SocketAddress& l) {
                 accepted = id;
                 peer = p;
                 local = l;
             },
             [this](ConnectionId id) {
                 const std::string bytes = server->read(id, perTurn);
                 largestRead = std::max(largestRead, bytes.size());
                 readAfterClose = readAfterClose || peerClosed;
                 got += bytes;
             },
             [this](ConnectionId) { peerClosed = true; }});
        ASSERT_TRUE(result.server) << result.failure;
        server = std::move(result.server);
    }

    void connect(QTcpSocket& client) {
        client.connectToHost(QHostAddress::LocalHost, server->address().port);
        ASSERT_TRUE(waitUntil([&] { return accepted != 0; }));
    }
};

TEST_F(QtTcpServer, ReadsComeInBoundedTurnsAndThePeersCloseAfterTheLastByte) {
    QTcpSocket client;
    connect(client);
    EXPECT_EQ(peer.address, "127.0.0.1");
    EXPECT_EQ(peer.port, client.localPort());
    EXPECT_EQ(local, (SocketAddress{"127.0.0.1", server->address().port}));

    const std::string sent(300 * 1000, 'k');
    client.write(sent.data(), static_cast<qint64>(sent.size()));
    client.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return peerClosed; }));
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_LE(largestRead, perTurn);
    EXPECT_FALSE(readAfterClose);
}

TEST_F(QtTcpServer, AReadThatFindsNothingYetLeavesTheConnectionOpen) {
    QTcpSocket client;
    connect(client);
    EXPECT_EQ(server->read(accepted, perTurn), "");
    client.write("late", 4);
    ASSERT_TRUE(waitUntil([&] { return got == "late" || peerClosed; }));
    EXPECT_EQ(got, "late");
    EXPECT_FALSE(peerClosed);
}

TEST_F(QtTcpServer, CloseAfterSendingDeliversWhatIsQueuedAndDropResets) {
    QTcpSocket client;
    connect(client);
    const std::string reply(100 * 1000, 'r');
    server->send(accepted, reply);
    server->closeAfterSending(accepted);
    QByteArray received;
    bool closed = false;
    QObject::connect(&client, &QTcpSocket::disconnected, [&] { closed = true; });
    ASSERT_TRUE(waitUntil([&] {
        received += client.readAll();
        return closed;
    }));
    received += client.readAll();
    EXPECT_EQ(received.size(), static_cast<qsizetype>(reply.size()));

    QTcpSocket second;
    accepted = 0;
    connect(second);
    server->send(accepted, "never");
    server->drop(accepted);
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QObject::connect(&second, &QTcpSocket::errorOccurred,
                     [&](QAbstractSocket::SocketError e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(error, QAbstractSocket::RemoteHostClosedError);
}

TEST_F(QtTcpServer, ConnectionsAreTakenInBoundedBatchesBetweenTheLoopsOtherWork) {
    // More connections than a batch, all with the system before the loop looks: a flood
    // that reconnects as fast as it is let keeps it so. Each is dropped as it comes, as the
    // keypad's places do under a flood.
    std::size_t count = 0;
    ListenResult result = thePlatform->listenTcp(
        {"127.0.0.1", 0}, {[&](ConnectionId id, const SocketAddress&, const SocketAddress&) {
                               ++count;
                               flooded->drop(id);
                           },
                           nullptr, nullptr});
    ASSERT_TRUE(result.server) << result.failure;
    flooded = std::move(result.server);
    std::vector<int> clients;
    for (int i = 0; i < 45; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(flooded->address().port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        clients.push_back(fd);
    }
    // A timer of the loop's own, which runs between batches.
    std::size_t largestBatch = 0, seen = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        largestBatch = std::max(largestBatch, count - seen);
        seen = count;
    });
    tick.start(0);
    EXPECT_TRUE(waitUntil([&] { return seen == clients.size(); }));
    EXPECT_LE(largestBatch, 30u);
    for (int fd : clients)
        ::close(fd);
}

// A close's last bytes are in the system before the call returns, with no turn of the loop
// (the program may be ending); a server that stops listening refuses newcomers and keeps
// closing what it had.
TEST_F(QtTcpServer, ACloseSendsAtOnceAndAServerThatStopsListeningFinishesItsClosings) {
    QTcpSocket client;
    connect(client);
    const quint16 port = server->address().port;
    server->send(accepted, "going away");
    server->closeAfterSending(accepted);
    ASSERT_TRUE(client.waitForReadyRead(5000));
    EXPECT_EQ(client.readAll(), "going away");

    server->stopListening();
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(2000));
    EXPECT_TRUE(waitUntil([&] { return server->closing() == 0; }));
}

// Peers that never take what they are sent are cut when their waits are over: each wait as
// long as the others, in the order the closes began, the later one not cut with the earlier.
TEST_F(QtTcpServer, ClosesWhosePeersNeverReadEndWhenTheirOwnWaitsAreOver) {
    const std::string more(16 * 1024 * 1024, 'x');
    QElapsedTimer clock;
    clock.start();
    std::vector<int> peers;
    std::vector<qint64> begun;
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            waitUntil([] { return false; }, 1000);
        accepted = 0;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server->address().port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        peers.push_back(fd);
        ASSERT_TRUE(waitUntil([&] { return accepted != 0; }));
        server->send(accepted, more);
        server->closeAfterSending(accepted);
        begun.push_back(clock.elapsed());
    }
    EXPECT_EQ(server->closing(), 2u);
    const qint64 leastWait = TcpServer::closeWaitMs * 9 / 10;
    ASSERT_TRUE(waitUntil([&] { return server->closing() < 2; }, 20000));
    EXPECT_GE(clock.elapsed() - begun[0], leastWait);
    EXPECT_EQ(server->closing(), 1u);
    ASSERT_TRUE(waitUntil([&] { return server->closing() == 0; }, 20000));
    EXPECT_GE(clock.elapsed() - begun[1], leastWait);
    for (int fd : peers)
        ::close(fd);
}

// The address phones reach, chosen without listening there: tests listen on the loopback
// address only.
TEST(QtTcpListen, TheDefaultAddressIsANumericIPv4OneAndABadAddressIsRefused) {
    QHostAddress address;
    ASSERT_TRUE(address.setAddress(QString::fromStdString(qt::defaultRouteAddress())));
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    const ListenResult refused = thePlatform->listenTcp({"not an address"}, {});
    EXPECT_FALSE(refused.server);
    EXPECT_FALSE(refused.failure.empty());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt::QtPlatform platform(argc, argv);
    thePlatform = &platform;
    return RUN_ALL_TESTS();
}
