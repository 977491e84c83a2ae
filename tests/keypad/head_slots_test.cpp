// Places for request heads: the bound that keeps slow or silent connections from keeping the page
// out.
#include <gtest/gtest.h>
#include <phone_web/head_slots.h>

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

TEST(HeadSlots, ThoseThatHaveSentNothingMakeWayFirst) {
    HeadSlots slots(3, 4);
    slots.take(1, "10.0.0.9");
    slots.take(2, "10.0.0.9");
    slots.take(3, "10.0.0.9");
    slots.heard(1);
    EXPECT_EQ(slots.victimFor("10.0.0.9"), 2u) << "its address is full: its oldest silent one";
    EXPECT_EQ(slots.victimFor("10.0.0.5"), std::nullopt) << "room in all";
    slots.take(4, "10.0.0.5");
    slots.heard(4);
    EXPECT_EQ(slots.victimFor("10.0.0.6"), 2u) << "all are full: the oldest silent of all";
    slots.heard(2);
    slots.heard(3);
    EXPECT_EQ(slots.victimFor("10.0.0.6"), 1u) << "every one has sent bytes: the oldest";
    EXPECT_EQ(slots.take(5, "10.0.0.6"), 1u);
    EXPECT_EQ(slots.size(), 4u);
}

TEST(HeadSlots, ThoseThatOweAProofMakeWayLastTheOldestFirst) {
    HeadSlots slots(3, 8);
    slots.take(1, "10.0.0.9");
    slots.take(2, "10.0.0.9");
    slots.take(3, "10.0.0.9");
    slots.answered(2);
    slots.heard(2); // the proof's first bytes
    slots.answered(1);
    slots.heard(3);
    EXPECT_EQ(slots.take(4, "10.0.0.9"), 3u) << "a head still coming goes first, heard or not";
    EXPECT_EQ(slots.take(5, "10.0.0.9"), 4u) << "a newcomer before one that owes a proof";
    slots.answered(5);
    EXPECT_EQ(slots.take(6, "10.0.0.9"), 2u) << "then the first answered, not the first taken";
}

} // namespace
} // namespace phone_web
