// The Qt backend's message loop in real time, on Qt's offscreen platform: timers tick inside a
// handler that processes messages and behind a modal box, and a restart waits a full interval.
// Bounds are loose and one-sided, so a slow machine cannot fail them by being slow: what must
// happen is waited for, and time limits only guard against a hang.

#include <toolkit/application.h>
#include <toolkit/form.h>
#include <toolkit/qt/qt_platform.h>
#include <toolkit/timer.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <functional>

using namespace toolkit;

namespace {

qt::QtPlatform* thePlatform = nullptr;

struct QtLoopTest : ::testing::Test {
    Application app{*thePlatform};
    Form* form = app.CreateForm<Form>();

    Timer* makeTimer(unsigned interval, std::function<void()> onTick) {
        auto* timer = app.Create<Timer>();
        timer->SetEnabled(false);
        timer->SetInterval(interval);
        timer->OnTimer = [onTick = std::move(onTick)](Object*) { onTick(); };
        return timer;
    }

    // Runs the loop until the program terminates, or for `limitMs` at most.
    void runFor(int limitMs) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [this] { app.Terminate(); });
        limit.start(limitMs);
        app.Run();
    }
};

TEST_F(QtLoopTest, OtherTimersTickInsideAHandlerThatProcessesMessages) {
    int fastTicks = 0;
    int nestedTicks = 0;
    bool inside = false;
    makeTimer(10, [&] {
        ++fastTicks;
        if (inside)
            ++nestedTicks;
    })->SetEnabled(true);
    Timer* slow = nullptr;
    slow = makeTimer(30, [&] {
        slow->SetEnabled(false);
        inside = true;
        QElapsedTimer busy;
        busy.start();
        while (nestedTicks < 5 && busy.elapsed() < 20000)
            app.ProcessMessages();
        inside = false;
        app.Terminate();
    });
    slow->SetEnabled(true);
    runFor(30000);
    EXPECT_GE(nestedTicks, 5) << "of " << fastTicks;
}

TEST_F(QtLoopTest, TimersKeepTickingBehindAMessageBoxOpenedFromATickWhichWaits) {
    int boxes = 0;
    int ticksBehindBox = 0;
    int boxTicksWhileOpen = 0;
    bool open = false;
    const auto closeBox = [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    };
    Timer* opener = makeTimer(20, [&] {
        if (open) {
            ++boxTicksWhileOpen;
            return;
        }
        if (boxes++ > 0) {
            app.Terminate();
            return;
        }
        // Should the other timer not tick behind the box, this closes it all the same.
        QTimer::singleShot(20000, closeBox);
        open = true;
        app.ShowMessage("COM Port is not opened yet!");
        open = false;
    });
    // Dismissed as a user would, once the other timer has ticked behind it a few times: on a
    // busy machine opening the box alone can take most of a fixed wait.
    makeTimer(10, [&] {
        if (open && ++ticksBehindBox >= 5)
            closeBox();
    })->SetEnabled(true);
    opener->SetEnabled(true);
    runFor(30000);
    EXPECT_EQ(boxes, 2);
    EXPECT_GE(ticksBehindBox, 5);
    EXPECT_EQ(boxTicksWhileOpen, 0);
}

TEST_F(QtLoopTest, ANewIntervalOnARunningTimerWaitsOneFullNewIntervalFromTheChange) {
    QElapsedTimer clock;
    qint64 changedAt = -1;
    qint64 tickedAt = -1;
    Timer* timer = makeTimer(40, [&] {
        tickedAt = clock.elapsed();
        app.Terminate();
    });
    makeTimer(30, [&] {
        if (changedAt < 0) {
            changedAt = clock.elapsed();
            timer->SetInterval(200);
        }
    })->SetEnabled(true);
    clock.start();
    timer->SetEnabled(true);
    runFor(30000);
    ASSERT_GE(changedAt, 0);
    ASSERT_GE(tickedAt, 0);
    EXPECT_GE(tickedAt - changedAt, 195);
}

TEST_F(QtLoopTest, EndingSignalsCloseTheMainFormThroughItsOwnClose) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        Application each{*thePlatform};
        Form* main = each.CreateForm<Form>();
        int closes = 0;
        bool boxReturned = false;
        main->OnClose = [&](Object*, CloseAction&) { ++closes; };
        // Behind a modal box too: the signal closes the form and ends every loop.
        auto* timer = each.Create<Timer>();
        timer->SetInterval(20);
        timer->OnTimer = [&](Object*) {
            timer->SetEnabled(false);
            QTimer::singleShot(50, [number] { std::raise(number); });
            each.ShowMessage("a box open when the signal comes");
            boxReturned = true;
        };
        timer->SetEnabled(true);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] { each.Terminate(); });
        limit.start(30000);
        each.Run();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(boxReturned);
        EXPECT_TRUE(limit.isActive()) << "ended by the signal, not by the time limit";
    }
    // The default action is back once the loop has ended: nothing is left to catch them.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt::QtPlatform platform(argc, argv);
    thePlatform = &platform;
    return RUN_ALL_TESTS();
}
