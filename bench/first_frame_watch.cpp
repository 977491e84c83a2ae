// Times a program from its start to its first frame on screen: the moment a watched rectangle
// of the X screen shows what the program settles on.
//
// Usage: first_frame_watch X Y WIDTH HEIGHT RUNS -- PROGRAM [ARGS...]
//
// The first run is cold and only learns the picture: it waits until the rectangle has changed
// from what the screen showed before and then stayed the same for half a second. Each of the
// RUNS warm runs after it takes the time just before the program is spawned, polls the
// rectangle every 2 ms until it matches that picture, then ends the program (SIGTERM) and
// waits for the screen to show the desktop again. It prints one line a warm run, "run N: MS",
// and says so on standard error and exits 1 if a run sees no frame within 10 s.
//
// First of all it prints "fresh buffer: MS": what filling a 1280x1024 picture's worth of
// memory the system has just handed over costs (the median of 5). A start-up that sets up
// several full-screen pictures pays it for each, and it varies a lot between machines.
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Area {
    int x, y, width, height;
};

QImage grab(const Area& a) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, a.x, a.y, a.width, a.height)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

pid_t spawn(char** argv) {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::perror(argv[0]);
        std::exit(2);
    }
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Polls until `done` holds, at most `limit`; false on timeout.
template <class Done> bool pollUntil(Done done, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

double freshBufferMillis() {
    constexpr std::size_t size = 1280 * 1024 * 4;
    double times[5];
    for (double& t : times) {
        const auto start = Clock::now();
        void* memory =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            std::perror("mmap");
            std::exit(2);
        }
        std::memset(memory, 0x5A, size);
        t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        munmap(memory, size);
    }
    std::sort(std::begin(times), std::end(times));
    return times[2];
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 8 || std::string_view(argv[6]) != "--") {
        std::fprintf(stderr, "usage: first_frame_watch X Y WIDTH HEIGHT RUNS -- PROGRAM...\n");
        return 2;
    }
    const Area area{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    const int runs = std::atoi(argv[5]);
    char** program = argv + 7;
    std::printf("fresh buffer: %.1f\n", freshBufferMillis());

    const QImage desktop = grab(area);
    pid_t pid = spawn(program);
    QImage settled;
    bool learnt = pollUntil([&] { return grab(area) != desktop; }, 10s);
    auto stableSince = Clock::now();
    while (learnt && Clock::now() - stableSince < 500ms) {
        const QImage now = grab(area);
        if (now != settled) {
            settled = now;
            stableSince = Clock::now();
        }
        std::this_thread::sleep_for(10ms);
    }
    stop(pid);
    if (!learnt) {
        std::fprintf(stderr, "first_frame_watch: the program drew nothing there in 10 s\n");
        return 1;
    }
    for (int run = 1; run <= runs; ++run) {
        if (!pollUntil([&] { return grab(area) == desktop; }, 10s)) {
            std::fprintf(stderr, "first_frame_watch: the desktop did not come back\n");
            return 1;
        }
        const auto start = Clock::now();
        pid = spawn(program);
        const bool shown = pollUntil([&] { return grab(area) == settled; }, 10s);
        const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);
        stop(pid);
        if (!shown) {
            std::fprintf(stderr, "first_frame_watch: run %d showed no frame in 10 s\n", run);
            return 1;
        }
        std::printf("run %d: %.1f\n", run, elapsed.count());
        std::fflush(stdout);
    }
    return 0;
}
