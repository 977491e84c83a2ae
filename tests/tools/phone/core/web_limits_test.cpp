// The server's bounds that need no network: places for request heads, and log lines summed.
#include <gtest/gtest.h>
#include <phone_web/head_slots.h>
#include <phone_web/repeated_lines.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phone_web {
namespace {

TEST(HeadSlots, ANewcomerIsLetInAndTheOldestOfItsAddressOrOfAllMakesWay) {
    HeadSlots slots(2, 4);
    const struct {
        std::uint64_t id;
        const char* address;
        std::optional<std::uint64_t> evicted;
    } steps[] = {
        {1, "10.0.0.9", std::nullopt},
        {2, "10.0.0.9", std::nullopt},
        {3, "10.0.0.9", 1}, // its address is full: its own oldest goes
        {4, "10.0.0.5", std::nullopt},
        {5, "10.0.0.6", std::nullopt},
        {6, "10.0.0.7", 2}, // all are full: the oldest of all goes
        {7, "10.0.0.5", 3}, // and again, whatever its address
    };
    for (const auto& step : steps) {
        EXPECT_EQ(slots.take(step.id, step.address), step.evicted) << step.id;
    }
    EXPECT_EQ(slots.size(), 4u);
    slots.release(4);
    slots.release(4);
    EXPECT_EQ(slots.take(8, "10.0.0.8"), std::nullopt) << "a place freed is taken";
    EXPECT_EQ(slots.take(9, "10.0.0.5"), 5u) << "10.0.0.5's own is gone: the oldest of all";
}

TEST(RepeatedLines, TheFirstOfAKindIsWrittenAndTheRestOfItsSecondSummed) {
    RepeatedLines lines;
    EXPECT_TRUE(lines.admit("a", 0));
    EXPECT_TRUE(lines.admit("b", 10)) << "each kind counts on its own";
    for (int t = 1; t < 1000; t += 10) {
        EXPECT_FALSE(lines.admit("a", t));
    }
    EXPECT_TRUE(lines.due(999).empty()) << "a second not yet over";
    std::vector<RepeatedLines::Summary> sums = lines.due(1000);
    ASSERT_EQ(sums.size(), 1u) << "b came once: nothing to sum";
    EXPECT_EQ(sums[0].kind, "a");
    EXPECT_EQ(sums[0].repeated, 100u);
    EXPECT_FALSE(lines.admit("b", 1005)) << "b's second is not over";
    EXPECT_EQ(lines.due(1010).at(0).repeated, 1u);
    EXPECT_FALSE(lines.pending());
    EXPECT_TRUE(lines.admit("a", 5000)) << "a quiet kind is written at once again";

    // A second over but not yet summed: a line of its kind joins the sum.
    EXPECT_FALSE(lines.admit("a", 5001));
    EXPECT_FALSE(lines.admit("a", 7000));
    EXPECT_EQ(lines.due(7000).at(0).repeated, 2u);
}

} // namespace
} // namespace phone_web
