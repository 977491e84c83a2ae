// The far end of the COM ports the Windows tests open under Wine: Wine maps a port onto the
// Linux device that $WINEPREFIX/dosdevices/comN links to, and this program makes that device
// a pseudo-terminal and plays the other side of it. Built for Linux, not for Windows.
//
//   pty_peer DOSDEVICES echo:comN ... hangup:comM ... busy:comK ...
//
// echo:   sends back every byte it receives, unchanged.
// hangup: closes its side 200 ms after the first byte it receives, as an unplugged device.
// busy:   holds the port's side in exclusive mode, as a Linux program using the port does, so
//         that no other user but root can open it.
// Prints "ready" once every link is in place; runs until its standard input closes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Peer {
    std::string mode;
    std::filesystem::path link;
    int master = -1;
    int slave = -1;
    bool hangUpDue = false;
    std::chrono::steady_clock::time_point hangUpAt;
};

[[noreturn]] void die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(2);
}

void openPty(Peer& peer) {
    peer.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (peer.master < 0 || grantpt(peer.master) != 0 || unlockpt(peer.master) != 0)
        die("posix_openpt");
    const char* name = ptsname(peer.master);
    if (name == nullptr)
        die("ptsname");
    // Held open here too, so the master never reads EIO before Wine opens its side, and put
    // in raw mode, so every byte value passes unchanged both ways.
    peer.slave = open(name, O_RDWR | O_NOCTTY);
    if (peer.slave < 0)
        die(name);
    termios line{};
    tcgetattr(peer.slave, &line);
    cfmakeraw(&line);
    tcsetattr(peer.slave, TCSANOW, &line);
    if (peer.mode == "busy" && ioctl(peer.slave, TIOCEXCL) != 0)
        die("TIOCEXCL");
    std::error_code ignored;
    std::filesystem::remove(peer.link, ignored);
    std::filesystem::create_symlink(name, peer.link);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DOSDEVICES (echo|hangup):comN ...\n", argv[0]);
        return 2;
    }
    std::vector<Peer> peers;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto colon = arg.find(':');
        if (colon == std::string::npos)
            die("bad argument " + arg);
        Peer& peer = peers.emplace_back();
        peer.mode = arg.substr(0, colon);
        peer.link = std::filesystem::path(argv[1]) / arg.substr(colon + 1);
        openPty(peer);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (const Peer& peer : peers)
            fds.push_back({peer.master, static_cast<short>(peer.master >= 0 ? POLLIN : 0), 0});
        poll(fds.data(), fds.size(), 20);
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            Peer& peer = peers[i];
            if (peer.master < 0)
                continue;
            if (fds[i + 1].revents & POLLIN) {
                unsigned char buffer[4096];
                const ssize_t got = read(peer.master, buffer, sizeof buffer);
                if (got > 0 && peer.mode == "echo") {
                    for (ssize_t sent = 0; sent < got;) {
                        const ssize_t n = write(peer.master, buffer + sent, got - sent);
                        if (n <= 0)
                            break;
                        sent += n;
                    }
                }
                if (got > 0 && peer.mode == "hangup" && !peer.hangUpDue) {
                    peer.hangUpDue = true;
                    peer.hangUpAt = now + std::chrono::milliseconds(200);
                }
            }
            if (peer.hangUpDue && now >= peer.hangUpAt) {
                close(peer.slave);
                close(peer.master);
                peer.master = peer.slave = -1;
            }
        }
    }
    for (Peer& peer : peers) {
        std::error_code ignored;
        std::filesystem::remove(peer.link, ignored);
    }
    return 0;
}
