#include "tcp_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace toolkit::win32 {

namespace {

constexpr wchar_t socketClassName[] = L"DeskcarSockets";
constexpr UINT listenMessage = WM_APP + 1;
constexpr UINT connectionMessage = WM_APP + 2;
// A connection's turn, posted by the server itself: a read that left bytes, or a peer that
// closed with bytes still unread.
constexpr UINT turnMessage = WM_APP + 3;
// The window's timers: one for every closing's wait, and one that accepts again while a flood
// lasts.
constexpr UINT_PTR closeWaitTimer = 1;
constexpr UINT_PTR acceptAgainTimer = 2;
// Short enough that a page waiting in the backlog is taken well within a browser's patience,
// long enough that a steady flood costs Wine's server only a few requests a second.
constexpr UINT acceptAgainMs = 100;

std::string systemWords(int error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words;
    if (text != nullptr) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        words.resize(size > 0 ? size - 1 : 0);
        WideCharToMultiByte(CP_UTF8, 0, text, -1, words.data(), size, nullptr, nullptr);
        LocalFree(text);
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r'))
            words.pop_back();
    }
    return words.empty() ? "Winsock error " + std::to_string(error) : words;
}

SocketAddress fromSockaddr(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    InetNtopA(AF_INET, &address.sin_addr, text, sizeof text);
    return {text, ntohs(address.sin_port)};
}

// The address of the interface the default route leaves by: a UDP socket connected to an
// address only the default route covers (TEST-NET-1, which no network uses) is given that
// interface's address as its own. Connecting a UDP socket sends nothing.
in_addr defaultRouteAddress() {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET)
        return loopback;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9);
    InetPtonA(AF_INET, "192.0.2.1", &remote.sin_addr);
    sockaddr_in local{};
    int size = sizeof local;
    const bool found =
        connect(probe, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&local), &size) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY);
    closesocket(probe);
    return found ? local.sin_addr : loopback;
}

void reset(SOCKET s) {
    // A zero linger makes the close a reset: what is queued is thrown away at once.
    linger hard{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    closesocket(s);
}

class Win32TcpServer final : public TcpServer {
public:
    Win32TcpServer(HINSTANCE instance, Events events) : events_(std::move(events)) {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.lpszClassName = socketClassName;
        RegisterClassExW(&wc);
        window_ = CreateWindowExW(0, socketClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~Win32TcpServer() override {
        for (auto& [id, c] : connections_)
            reset(c.socket);
        for (auto& [s, closing] : closing_)
            reset(s);
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
        DestroyWindow(window_);
        if (started_)
            WSACleanup();
    }

    std::string listen(const ListenOn& where) {
        if (!started_)
            return "Winsock did not start";
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(where.port);
        if (where.address.empty())
            address.sin_addr = defaultRouteAddress();
        else if (InetPtonA(AF_INET, where.address.c_str(), &address.sin_addr) != 1)
            return "not a numeric IPv4 address: " + where.address;
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listener_ == INVALID_SOCKET)
            return systemWords(WSAGetLastError());
        // Another program may not take the port over while this one listens on it.
        BOOL exclusive = TRUE;
        setsockopt(listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
        int size = sizeof bound_;
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, SOMAXCONN) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&bound_), &size) != 0 ||
            WSAAsyncSelect(listener_, window_, listenMessage, FD_ACCEPT) != 0)
            return systemWords(WSAGetLastError());
        return {};
    }

    SocketAddress address() const override { return fromSockaddr(bound_); }

    std::string read(ConnectionId id, std::size_t most) override {
        Connection& c = connection(id);
        std::string bytes(most, '\0');
        const int got = recv(c.socket, bytes.data(), static_cast<int>(most), 0);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK))
            c.peerGone = true;
        return bytes;
    }

    void send(ConnectionId id, std::string_view bytes) override {
        Connection& c = connection(id);
        c.queued += bytes;
        flush(c);
    }

    std::size_t unsent(ConnectionId id) const override {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            throw std::logic_error("no such connection");
        return found->second.queued.size();
    }

    void closeAfterSending(ConnectionId id) override {
        Connection c = take(id);
        flush(c);
        if (c.queued.empty()) {
            shutdown(c.socket, SD_SEND);
            closesocket(c.socket);
            return;
        }
        // Written out as the peer takes it, for closeWaitMs at most. One timer for every
        // wait, not one each: a flood of turned-away connections closes thousands a second.
        const SOCKET s = c.socket;
        const std::uint64_t serial = nextClosing_++;
        closing_[s] = Closing{std::move(c), serial};
        closingOrder_.push_back({s, serial, GetTickCount64() + closeWaitMs});
        if (closingOrder_.size() == 1)
            SetTimer(window_, closeWaitTimer, static_cast<UINT>(closeWaitMs), nullptr);
    }

    void drop(ConnectionId id) override { reset(take(id).socket); }

    void stopListening() override {
        if (listener_ != INVALID_SOCKET)
            closesocket(listener_);
        listener_ = INVALID_SOCKET;
        KillTimer(window_, acceptAgainTimer);
    }

    std::size_t closing() const override { return closing_.size(); }

private:
    struct Connection {
        SOCKET socket = INVALID_SOCKET;
        ConnectionId id = 0;
        std::string queued;
        bool peerGone = false;
        bool peerClosedTold = false;
        bool turnPending = false;
    };

    struct Closing {
        Connection connection;
        // Tells this closing from a later one whose socket got the same handle.
        std::uint64_t serial = 0;
    };

    struct ClosingWait {
        SOCKET socket;
        std::uint64_t serial;
        ULONGLONG dueMs;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32TcpServer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self == nullptr)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        switch (message) {
        case listenMessage:
            self->acceptPending();
            return 0;
        case connectionMessage:
            self->socketEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam));
            return 0;
        case turnMessage:
            self->turn(static_cast<ConnectionId>(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == closeWaitTimer)
                self->closeWaitOver();
            else if (wParam == acceptAgainTimer)
                self->acceptAgain();
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    Connection& connection(ConnectionId id) {
        const auto found = connections_.find(id);
        if (found == connections_.end())
            throw std::logic_error("no such connection");
        return found->second;
    }

    Connection take(ConnectionId id) {
        Connection c = std::move(connection(id));
        connections_.erase(id);
        bySocket_.erase(c.socket);
        return c;
    }

    void flush(Connection& c) {
        while (!c.queued.empty()) {
            const int sent =
                ::send(c.socket, c.queued.data(), static_cast<int>(c.queued.size()), 0);
            if (sent <= 0)
                return; // FD_WRITE says when there is room again
            c.queued.erase(0, static_cast<std::size_t>(sent));
        }
    }

    // Takes the whole backlog. FD_ACCEPT comes again only after a call to accept(), and is
    // posted only once for what is queued then: a batch that ends with connections still
    // queued (one reset while it waited, or no handle or buffer left for it) would leave them
    // waiting for ever. So a reset connection does not end the batch, and while connections
    // keep coming a timer takes the backlog again, in case a message went missing or the
    // system had no room for one. Returns whether more may be waiting.
    bool acceptPending() {
        if (listener_ == INVALID_SOCKET)
            return false;
        bool more = false;
        for (;;) {
            sockaddr_in peer{};
            int size = sizeof peer;
            SOCKET s = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &size);
            if (s == INVALID_SOCKET) {
                const int error = WSAGetLastError();
                if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAEINTR)
                    continue;
                // Out of handles or buffers: no FD_ACCEPT will come for what is queued.
                if (error != WSAEWOULDBLOCK)
                    more = true;
                break;
            }
            more = true;
            sockaddr_in local{};
            size = sizeof local;
            getsockname(s, reinterpret_cast<sockaddr*>(&local), &size);
            WSAAsyncSelect(s, window_, connectionMessage, FD_READ | FD_WRITE | FD_CLOSE);
            const ConnectionId id = nextId_++;
            connections_[id] = Connection{s, id, {}};
            bySocket_[s] = id;
            if (events_.accepted)
                events_.accepted(id, fromSockaddr(peer), fromSockaddr(local));
            if (listener_ == INVALID_SOCKET)
                return true;
        }
        if (more)
            SetTimer(window_, acceptAgainTimer, acceptAgainMs, nullptr);
        return more;
    }

    void acceptAgain() {
        if (!acceptPending())
            KillTimer(window_, acceptAgainTimer);
    }

    void socketEvent(SOCKET s, WORD event) {
        if (const auto closing = closing_.find(s); closing != closing_.end()) {
            if (event == FD_READ) {
                // A closing connection's bytes are thrown away unread by anyone.
                char sink[4096];
                recv(s, sink, sizeof sink, 0);
            }
            Connection& c = closing->second.connection;
            flush(c);
            if (c.queued.empty() || event == FD_CLOSE)
                finishClosing(closing);
            return;
        }
        const auto found = bySocket_.find(s);
        if (found == bySocket_.end())
            return;
        Connection& c = connections_.at(found->second);
        if (event == FD_WRITE)
            flush(c);
        if (event == FD_CLOSE)
            c.peerGone = true;
        if (event == FD_READ || event == FD_CLOSE)
            turnSoon(c);
    }

    // Winsock posts FD_READ again while bytes are left after a read; this turn also covers the
    // peer's close, which is told once its last byte has been read.
    void turnSoon(Connection& c) {
        if (c.turnPending)
            return;
        c.turnPending = true;
        PostMessageW(window_, turnMessage, static_cast<WPARAM>(c.id), 0);
    }

    void turn(ConnectionId id) {
        auto found = connections_.find(id);
        if (found == connections_.end())
            return;
        found->second.turnPending = false;
        u_long waiting = 0;
        ioctlsocket(found->second.socket, FIONREAD, &waiting);
        if (waiting > 0) {
            if (events_.readable)
                events_.readable(id);
            found = connections_.find(id);
            if (found != connections_.end() && found->second.peerGone)
                turnSoon(found->second);
            return;
        }
        if (found->second.peerGone && !found->second.peerClosedTold) {
            found->second.peerClosedTold = true;
            if (events_.peerClosed)
                events_.peerClosed(id);
        }
    }

    void finishClosing(std::map<SOCKET, Closing>::iterator closing) {
        const SOCKET s = closing->first;
        shutdown(s, SD_SEND);
        closesocket(s);
        closing_.erase(closing);
    }

    // Closings are queued in the order they began and all wait as long, so the oldest is
    // always the next to end.
    void closeWaitOver() {
        const ULONGLONG now = GetTickCount64();
        while (!closingOrder_.empty()) {
            const ClosingWait& wait = closingOrder_.front();
            const auto found = closing_.find(wait.socket);
            const bool ended = found == closing_.end() || found->second.serial != wait.serial;
            if (!ended && wait.dueMs > now)
                break;
            if (!ended) {
                reset(wait.socket);
                closing_.erase(found);
            }
            closingOrder_.pop_front();
        }
        if (closingOrder_.empty())
            KillTimer(window_, closeWaitTimer);
        else
            SetTimer(window_, closeWaitTimer, static_cast<UINT>(closingOrder_.front().dueMs - now),
                     nullptr);
    }

    Events events_;
    bool started_ = false;
    HWND window_ = nullptr;
    SOCKET listener_ = INVALID_SOCKET;
    sockaddr_in bound_{};
    std::map<ConnectionId, Connection> connections_;
    std::map<SOCKET, ConnectionId> bySocket_;
    std::map<SOCKET, Closing> closing_;
    std::deque<ClosingWait> closingOrder_;
    ConnectionId nextId_ = 1;
    std::uint64_t nextClosing_ = 1;
};

} // namespace

ListenResult listenTcp(HINSTANCE instance, const ListenOn& where, TcpServer::Events events) {
    auto server = std::make_unique<Win32TcpServer>(instance, std::move(events));
    if (std::string failure = server->listen(where); !failure.empty())
        return {nullptr, failure};
    return {std::move(server), {}};
}

} // namespace toolkit::win32
