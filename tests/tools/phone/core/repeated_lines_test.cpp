// Log lines a client can cause, summed a second at a time.
#include <gtest/gtest.h>
#include <phone_web/repeated_lines.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phone_web {
namespace {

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

