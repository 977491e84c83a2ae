// The Win32 backend's TCP server on the loopback address, under Wine in real time: its events
// come through the window messages of the GUI thread. What must happen is waited for; the time
// limits only guard against a hang.
#include <toolkit/application.h>
#include <toolkit/win32/win32_platform.h>

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using toolkit::ConnectionId;
using toolkit::SocketAddress;

class Win32Tcp : public ::testing::Test {
protected:
    toolkit::win32::Win32Platform platform;
    toolkit::Application app{platform};
    std::unique_ptr<toolkit::TcpServer> server;
    std::size_t perTurn = 1000;
    std::size_t largestRead = 0;
    std::string got;
    ConnectionId accepted = 0;
    SocketAddress peer;
    bool peerClosed = false;
    bool readAfterClose = false;

    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        toolkit::ListenResult result = platform.listenTcp(
            {"127.0.0.1", 0},
            {[this](ConnectionId id, const SocketAddress& p, const SocketAddress&) {
                 accepted = id;
                 peer = p;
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
    void TearDown() override { WSACleanup(); }

    bool waitUntil(const std::function<bool()>& done, DWORD limitMs = 20000) {
        const DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < limitMs) {
            app.ProcessMessages();
            Sleep(1);
        }
        return done();
    }

    SOCKET connectClient() {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server->address().port);
        InetPtonA(AF_INET, "127.0.0.1", &to.sin_addr);
        EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        EXPECT_TRUE(waitUntil([&] { return accepted != 0; }));
        return s;
    }
};

TEST_F(Win32Tcp, EveryConnectionOfAQueueLongerThanABatchIsTaken) {
    // All with the system before the loop looks, as under a flood: more than one message's
    // batch, so the rest must be told again.
    std::vector<SOCKET> clients;
    for (int i = 0; i < 45; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server->address().port);
        InetPtonA(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0) << i;
        clients.push_back(s);
    }
    EXPECT_TRUE(waitUntil([&] { return accepted == clients.size(); }));
    for (SOCKET s : clients)
        closesocket(s);
}

TEST_F(Win32Tcp, ReadsComeInBoundedTurnsAndThePeersCloseAfterTheLastByte) {
    SOCKET client = connectClient();
    EXPECT_EQ(peer.address, "127.0.0.1");
    const std::string sent(200 * 1000, 'k');
    std::size_t done = 0;
    // The loop runs between writes, as the server takes what the kernel holds.
    while (done < sent.size()) {
        const int n = send(client, sent.data() + done, static_cast<int>(sent.size() - done), 0);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
        app.ProcessMessages();
    }
    shutdown(client, SD_SEND);
    ASSERT_TRUE(waitUntil([&] { return peerClosed; }));
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_LE(largestRead, perTurn);
    EXPECT_FALSE(readAfterClose);
    closesocket(client);
}

TEST_F(Win32Tcp, CloseAfterSendingDeliversWhatIsQueuedAndDropEndsIt) {
    SOCKET client = connectClient();
    const std::string reply(50 * 1000, 'r');
    server->send(accepted, reply);
    server->closeAfterSending(accepted);
    std::string received;
    u_long nonBlocking = 1;
    ioctlsocket(client, FIONBIO, &nonBlocking);
    bool ended = false;
    ASSERT_TRUE(waitUntil([&] {
        char buffer[4096];
        const int n = recv(client, buffer, sizeof buffer, 0);
        if (n > 0)
            received.append(buffer, static_cast<std::size_t>(n));
        ended = n == 0;
        return ended;
    }));
    EXPECT_EQ(received.size(), reply.size());
    closesocket(client);

    accepted = 0;
    SOCKET second = connectClient();
    server->drop(accepted);
    // Wine closes a zero-linger socket as Windows does or gracefully: either way it ends.
    char byte;
    EXPECT_LE(recv(second, &byte, 1, 0), 0);
    closesocket(second);
}

// More than the system takes at once, to a peer that is not reading yet: the close waits on
// it and is counted; a server that stops listening refuses newcomers and still finishes it.
TEST_F(Win32Tcp, AServerThatStopsListeningFinishesTheClosingsItHas) {
    SOCKET client = connectClient();
    const std::string reply(16 * 1000 * 1000, 'r');
    server->send(accepted, reply);
    server->closeAfterSending(accepted);
    EXPECT_EQ(server->closing(), 1u);

    const std::uint16_t port = server->address().port;
    server->stopListening();
    SOCKET late = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    InetPtonA(AF_INET, "127.0.0.1", &to.sin_addr);
    EXPECT_NE(connect(late, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    closesocket(late);

    std::size_t received = 0;
    u_long nonBlocking = 1;
    ioctlsocket(client, FIONBIO, &nonBlocking);
    ASSERT_TRUE(waitUntil([&] {
        char buffer[65536];
        int n;
        while ((n = recv(client, buffer, sizeof buffer, 0)) > 0)
            received += static_cast<std::size_t>(n);
        return n == 0;
    }));
    EXPECT_EQ(received, reply.size());
    EXPECT_EQ(server->closing(), 0u);
    closesocket(client);
}

// Peers that never take what they are sent are cut when their waits are over: each wait as
// long as the others, in the order the closes began, the later one not cut with the earlier.
TEST_F(Win32Tcp, ClosesWhosePeersNeverReadEndWhenTheirOwnWaitsAreOver) {
    const std::string more(16 * 1024 * 1024, 'x');
    std::vector<SOCKET> peers;
    std::vector<ULONGLONG> begun;
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            waitUntil([] { return false; }, 1000);
        accepted = 0;
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const int small = 4096;
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server->address().port);
        InetPtonA(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        peers.push_back(s);
        ASSERT_TRUE(waitUntil([&] { return accepted != 0; }));
        server->send(accepted, more);
        server->closeAfterSending(accepted);
        begun.push_back(GetTickCount64());
    }
    EXPECT_EQ(server->closing(), 2u);
    const ULONGLONG leastWait = toolkit::TcpServer::closeWaitMs * 9 / 10;
    ASSERT_TRUE(waitUntil([&] { return server->closing() < 2; }));
    EXPECT_GE(GetTickCount64() - begun[0], leastWait);
    EXPECT_EQ(server->closing(), 1u);
    ASSERT_TRUE(waitUntil([&] { return server->closing() == 0; }));
    EXPECT_GE(GetTickCount64() - begun[1], leastWait);
    for (SOCKET s : peers)
        closesocket(s);
}

} // namespace
