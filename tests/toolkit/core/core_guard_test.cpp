/*
 * Checks a guard through which the program's handlers are called. An exception that escapes a
 * handler is held, the loop-ending callback runs, and further calls are skipped until
 * rethrowPending() throws it again. The fixture counts the callback's runs, so a test can tell
 * whether the loops were ended.
 */
#include <toolkit/core_guard.h>

#include <gtest/gtest.h>

#include <stdexcept>

using toolkit::CoreGuard;

namespace {

struct CoreGuardTest : ::testing::Test {
    int loopsEnded = 0;
    CoreGuard guard{[this] { ++loopsEnded; }};
};

TEST_F(CoreGuardTest, AHandlerThatReturnsLeavesTheLoopsRunning) {
    int runs = 0;
    guard.call([&] { ++runs; });

    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(guard.pending());
    EXPECT_EQ(loopsEnded, 0);
    EXPECT_NO_THROW(guard.rethrowPending());
}

TEST_F(CoreGuardTest, AnEscapingExceptionEndsTheLoopsAndHoldsBackFurtherCallsUntilRethrown) {
    guard.call([] { throw std::runtime_error("port gone"); });
    ASSERT_TRUE(guard.pending());
    EXPECT_EQ(loopsEnded, 1);

    int runs = 0;
    guard.call([&] { ++runs; });
    // A skipped handler must neither replace the held exception nor end the loops twice.
    guard.call([] { throw std::logic_error("second"); });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(loopsEnded, 1);

    try {
        guard.rethrowPending();
        FAIL() << "the caught exception was not thrown again";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "port gone");
    }
    EXPECT_FALSE(guard.pending());
    // Rethrowing empties the guard, so this does nothing and calls go through again.
    EXPECT_NO_THROW(guard.rethrowPending());

    guard.call([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST_F(CoreGuardTest, AfterStopNothingReachesTheProgram) {
    guard.stop();
    int runs = 0;
    guard.call([&] { ++runs; });
    guard.call([] { throw std::runtime_error("late"); });

    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(guard.pending());
    EXPECT_EQ(loopsEnded, 0);
}

} // namespace
