/*
 * Checks timers against the headless platform's virtual clock, which moves when a test calls
 * advance(), so tick times are exact and nothing waits. Handlers record the time or their order,
 * and the tests compare whole lists. They cover restarts, ordering, nested ticks and the end of a
 * timer's life.
 */
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/timer.h>

#include <gtest/gtest.h>

#include <vector>

using toolkit::Application;
using toolkit::Timer;
using toolkit::headless::HeadlessPlatform;

namespace {

struct TimerTest : ::testing::Test {
    HeadlessPlatform platform;
    Application app{platform};

    // Returns a disabled timer that writes the time of each tick to the caller's list, which must
    // outlive the ticking.
    Timer* makeTimer(unsigned interval, std::vector<long long>* ticks) {
        auto* timer = app.Create<Timer>();
        // A new timer starts enabled, so it is switched off before it can tick.
        timer->SetEnabled(false);
        timer->SetInterval(interval);
        timer->OnTimer = [this, ticks](toolkit::Object*) { ticks->push_back(platform.now()); };
        return timer;
    }
};

TEST_F(TimerTest, TicksAtItsIntervalOnlyWhileEnabled) {
    std::vector<long long> ticks;
    Timer* timer = makeTimer(20, &ticks);
    platform.advance(100);
    EXPECT_TRUE(ticks.empty());

    timer->SetEnabled(true);
    platform.advance(100);
    // Enabled at 100, it first ticks one full interval later, at 120.
    EXPECT_EQ(ticks, (std::vector<long long>{120, 140, 160, 180, 200}));

    timer->SetEnabled(false);
    platform.advance(100);
    EXPECT_EQ(ticks.size(), 5u);
}

TEST_F(TimerTest, IntervalChangeRestartsOnlyWhenTheValueDiffers) {
    std::vector<long long> ticks;
    Timer* timer = makeTimer(60, &ticks);
    timer->SetEnabled(true);
    platform.advance(50);
    timer->SetInterval(60); // same value: the tick at 60 stands
    platform.advance(20);
    EXPECT_EQ(ticks, (std::vector<long long>{60}));

    platform.advance(30);   // now 100, next due at 120
    timer->SetInterval(20); // restart: next tick one full new interval later
    platform.advance(45);
    // The old interval was also due at 120, so it is the tick at 140 that shows the new one in
    // force.
    EXPECT_EQ(ticks, (std::vector<long long>{60, 120, 140}));
}

TEST_F(TimerTest, TimersFireInTimeOrder) {
    std::vector<int> order;
    auto* slow = app.Create<Timer>();
    slow->SetInterval(30);
    slow->OnTimer = [&](toolkit::Object*) { order.push_back(30); };
    auto* fast = app.Create<Timer>();
    fast->SetInterval(20);
    fast->OnTimer = [&](toolkit::Object*) { order.push_back(20); };
    platform.advance(60);
    // At 60 both are due, and the slow timer, created first and last restarted earlier, goes
    // first.
    EXPECT_EQ(order, (std::vector<int>{20, 30, 20, 30, 20}));
}

TEST_F(TimerTest, TicksNestInsideProcessMessagesIncludingTheTimersOwnHandler) {
    std::vector<long long> outer;
    std::vector<long long> inner;
    auto* other = makeTimer(10, &inner);
    auto* self = app.Create<Timer>();
    self->SetInterval(25);
    int depth = 0;
    int deepest = 0;
    self->OnTimer = [&](toolkit::Object*) {
        ++depth;
        deepest = std::max(deepest, depth);
        outer.push_back(platform.now());
        // Only the outermost tick does the work. Each run takes 30 ms, longer than the 25 ms
        // interval, so without this test every nested tick would bring on another.
        if (depth == 1) {
            // Work that takes 30 ms, then a look at the queue, as a polling tick does.
            platform.advance(30);
            app.ProcessMessages();
        }
        --depth;
    };
    other->SetEnabled(true);
    platform.advance(25);
    // The 25 ms timer ran again at 50 inside its own first tick; the 10 ms one ticked
    // at 10 and 20 before it, and at 30, 40 and 50 inside it.
    EXPECT_EQ(outer, (std::vector<long long>{25, 50}));
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(inner, (std::vector<long long>{10, 20, 30, 40, 50}));
    // 25 plus the 30 spent in the handler: the outer advance() does not turn the clock back to its
    // own target.
    EXPECT_EQ(platform.now(), 55);
}

TEST_F(TimerTest, ProcessMessagesRunsWhatIsDueAndReturns) {
    std::vector<long long> ticks;
    Timer* timer = makeTimer(10, &ticks);
    timer->SetEnabled(true);
    bool posted = false;
    platform.post([&] { posted = true; });
    app.ProcessMessages();
    EXPECT_TRUE(posted);
    // The timer is due at 10 and ProcessMessages() leaves the clock at 0, so just the posted call
    // runs.
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(platform.now(), 0);
}

TEST_F(TimerTest, DestroyedTimerNeverTicks) {
    // Declared outside the block because it is read after the local platform and application are
    // destroyed.
    std::vector<long long> ticks;
    {
        HeadlessPlatform local;
        Application localApp{local};
        auto* timer = localApp.Create<Timer>();
        timer->SetInterval(10);
        timer->OnTimer = [&](toolkit::Object*) { ticks.push_back(0); };
        local.advance(10);
    }
    EXPECT_EQ(ticks.size(), 1u);
}

} // namespace
