// The real intervals of the program's 10 and 20 ms timers on a desktop backend: both run at
// once, as the serial component's poll and the drive tick do, for SECONDS (default 5), and
// each tick's time is taken from the steady clock.
//
//   timer_intervals [SECONDS]
//
// Prints, for each timer: "INTERVAL ms: ticks N p50 X p99 Y max Z" (milliseconds).
#include "timer_platform.h"

#include <toolkit/application.h>
#include <toolkit/form.h>
#include <toolkit/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Watched {
    unsigned interval;
    std::vector<double> gaps;
    Clock::time_point last{};
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    auto platform = makeTimerPlatform(argc, argv);
    toolkit::Application application(*platform);
    auto* form = application.CreateForm<toolkit::Form>();
    form->SetBounds(0, 0, 64, 64);
    std::vector<Watched> watched{{10, {}, {}}, {20, {}, {}}};
    for (Watched& w : watched) {
        auto* timer = form->Create<toolkit::Timer>();
        timer->SetInterval(w.interval);
        timer->OnTimer = [&w](toolkit::Object*) {
            const auto now = Clock::now();
            if (w.last != Clock::time_point{})
                w.gaps.push_back(std::chrono::duration<double, std::milli>(now - w.last).count());
            w.last = now;
        };
    }
    auto* stop = form->Create<toolkit::Timer>();
    stop->SetInterval(static_cast<unsigned>(seconds) * 1000);
    stop->OnTimer = [&application](toolkit::Object*) { application.Terminate(); };
    application.Run();
    for (const Watched& w : watched) {
        std::printf("%u ms: ticks %zu p50 %.2f p99 %.2f max %.2f\n", w.interval, w.gaps.size() + 1,
                    percentile(w.gaps, 0.5), percentile(w.gaps, 0.99),
                    w.gaps.empty() ? 0.0 : *std::max_element(w.gaps.begin(), w.gaps.end()));
    }
    std::fflush(stdout);
    return 0;
}
