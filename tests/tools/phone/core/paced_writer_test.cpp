/*
 * Drives a PacedWriter with made-up microsecond times, so no test has to sleep. Bytes go in
 * through enqueue(), dueCount() tells how many the line would have carried by a given moment, and
 * front() and consume() take them out. The expected numbers follow from 10 bits a byte at 9600
 * baud.
 */
#include <gtest/gtest.h>
#include <phone_tool/paced_writer.h>

#include <string>

namespace phone_tool {
namespace {

// This is 14 bytes long, the number that the due counts, line time and queue limit below build on.
const std::string report = "\r\n+CKEV: 1,1\r\n";

// Writes everything due at `nowUs`, as the phone's write timer does.
std::string take(PacedWriter& w, std::int64_t nowUs) {
    std::size_t n = w.dueCount(nowUs);
    // The bytes are copied out before consume() removes them from the queue.
    std::string out(w.front(n));
    w.consume(n);
    return out;
}

TEST(PacedWriter, ReleasesEachByteWhenItsTenBitsHavePassed) {
    PacedWriter w(9600);
    ASSERT_TRUE(w.enqueue(report, 1'000));
    // At 9600 baud a byte takes 1041.7 µs: byte k is complete at (k + 1) * 1041.7 µs.
    const struct {
        std::int64_t atUs;
        std::size_t due;
    } cases[] = {
        {1'000, 0},  {2'041, 0},   {2'042, 1},   {3'083, 1},   {3'084, 2},
        {10'000, 8}, {15'583, 13}, {15'584, 14}, {99'999, 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w.dueCount(c.atUs), c.due) << c.atUs;
    }
    // Times are rounded up to whole microseconds, so that no byte goes early: 1,000 + 1,041.67
    // gives 2,042, and 14 bytes take 14,583.3, given as 14,584.
    EXPECT_EQ(w.nextDueUs(), 2'042);
    EXPECT_EQ(w.lineTimeUs(report.size()), 14'584);
}

TEST(PacedWriter, KeepsTheLineRateOverALongRunWithoutDrift) {
    PacedWriter w(9600);
    ASSERT_TRUE(w.enqueue(std::string(960, 'x'), 0));
    std::string sent;
    for (std::int64_t t = 0; t < 1'000'000; t += 1'000) {
        sent += take(w, t);
        // The bound is the number of whole bytes the line can have carried by t: at 999,000 µs it
        // is 959. Rounding each byte up to 1,042 µs and adding these up would put the last of the
        // 960 bytes 320 µs late.
        EXPECT_LE(sent.size(), static_cast<std::size_t>(t * 9600 / 10'000'000)) << t;
    }
    EXPECT_EQ(sent.size(), 959u);
    EXPECT_EQ(w.nextDueUs(), 1'000'000);
    EXPECT_EQ(take(w, 1'000'000), "x");
    EXPECT_TRUE(w.empty());
}

TEST(PacedWriter, NextDueTimeIsExactlyWhenABecomesDue) {
    PacedWriter w(9600);
    ASSERT_TRUE(w.enqueue(report, 5'000));
    while (!w.empty()) {
        std::int64_t next = *w.nextDueUs();
        // One microsecond early nothing may be due, or a timer set from nextDueUs() would be late;
        // at the time itself exactly one byte is due, or it would wake for nothing.
        EXPECT_EQ(w.dueCount(next - 1), 0u);
        EXPECT_EQ(w.dueCount(next), 1u);
        w.consume(1);
    }
    EXPECT_FALSE(w.nextDueUs());
}

TEST(PacedWriter, RunsBackToBackWhileBusyAndRestartsAfterAnIdleLine) {
    PacedWriter w(9600);
    ASSERT_TRUE(w.enqueue("ab", 0));
    ASSERT_TRUE(w.enqueue("c", 500)); // joins the run: due after "ab"
    EXPECT_EQ(take(w, 3'124), "ab");
    // Three bytes at 1,041.67 µs end at 3,125 exactly. Counted from its own arrival at 500, "c"
    // would have been due at 1,542, before "b".
    EXPECT_EQ(take(w, 3'125), "c");
    EXPECT_TRUE(w.empty());
    // The line was idle since; a new run counts from the moment bytes arrive.
    ASSERT_TRUE(w.enqueue("d", 50'000));
    EXPECT_EQ(take(w, 51'041), "");
    EXPECT_EQ(take(w, 51'042), "d");
}

TEST(PacedWriter, BurstReleasesEverythingAtOnce) {
    PacedWriter w(9600);
    w.setBurst(true);
    ASSERT_TRUE(w.enqueue(report, 0));
    ASSERT_TRUE(w.enqueue(report, 0));
    EXPECT_EQ(take(w, 0), report + report);
}

TEST(PacedWriter, RefusesWhatWouldOverfillTheQueueWhole) {
    // With room for 20 bytes, a second report would make 28, so it is refused and the size stays
    // 14. Four more bytes make 18 and fit, so a refusal does not block later, smaller writes.
    PacedWriter w(9600, 20);
    EXPECT_TRUE(w.enqueue(report, 0));
    EXPECT_FALSE(w.enqueue(report, 0));
    EXPECT_EQ(w.size(), report.size());
    EXPECT_TRUE(w.enqueue("1234", 0));
    // All 18 bytes are due long before this time, so taking them frees the queue for another
    // report.
    take(w, 1'000'000);
    EXPECT_TRUE(w.enqueue(report, 1'000'000));
}

} // namespace
} // namespace phone_tool
