// Places for request heads: the bound that keeps slow or silent connections from keeping the page
// out. Time is the test's own: each call is told when it happens.
#include <gtest/gtest.h>
#include <phone_web/head_slots.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phone_web {
namespace {

constexpr std::int64_t grace = HeadSlots::silentGraceUs;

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
    // A grace apart, so that every earlier one has had its own.
    std::int64_t now = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(slots.take(step.id, step.address, now), step.evicted) << step.id;
        now += grace;
    }
    EXPECT_EQ(slots.size(), 4u);
    slots.release(4);
    slots.release(4);
    EXPECT_EQ(slots.take(8, "10.0.0.8", now), std::nullopt) << "a place freed is taken";
    EXPECT_EQ(slots.take(9, "10.0.0.5", now), 5u) << "10.0.0.5's own is gone: the oldest of all";
}

TEST(HeadSlots, ThoseThatHaveSentNothingMakeWayFirst) {
    HeadSlots slots(3, 4);
    slots.take(1, "10.0.0.9", 0);
    slots.take(2, "10.0.0.9", 0);
    slots.take(3, "10.0.0.9", 0);
    slots.heard(1);
    EXPECT_EQ(slots.victimFor("10.0.0.9", grace), 2u)
        << "its address is full: its oldest silent one";
    EXPECT_EQ(slots.victimFor("10.0.0.5", grace), std::nullopt) << "room in all";
    slots.take(4, "10.0.0.5", grace);
    slots.heard(4);
    EXPECT_EQ(slots.victimFor("10.0.0.6", grace), 2u) << "all are full: the oldest silent of all";
    slots.heard(2);
    slots.heard(3);
    EXPECT_EQ(slots.victimFor("10.0.0.6", grace), 1u) << "every one has sent bytes: the oldest";
    EXPECT_EQ(slots.take(5, "10.0.0.6", grace), 1u);
    EXPECT_EQ(slots.size(), 4u);
}

// Two places an address, three in all, five at the very most.
TEST(HeadSlots, WhoMakesWayIsChosenByHowLongItHasWaitedNotByHowManyCameAfter) {
    HeadSlots slots(2, 3, 5);
    const std::int64_t ms = 1000;
    const struct {
        std::int64_t at;
        std::uint64_t id;
        const char* address;
        bool sendsBytes; // at once
        std::optional<std::uint64_t> evicted;
        const char* why;
    } steps[] = {
        {0, 1, "A", false, std::nullopt, ""},
        {0, 2, "A", false, std::nullopt, "A's places are full"},
        {100 * ms, 3, "A", true, std::nullopt, "1 and 2 are within their grace: let in beyond"},
        {grace - 1, 4, "A", false, std::nullopt, "1 is a microsecond short of its grace"},
        {grace, 5, "A", true, 1, "1 has had its grace"},
        {grace, 6, "B", false, 2, "all are full: another address's, past its grace"},
        {600 * ms, 7, "A", false, 3, "none silent is past its grace: one that sent bytes, past it"},
        {1000 * ms, 8, "A", false, 4, "one that has sent nothing before one that has sent bytes"},
        {1000 * ms, 9, "B", false, 6, "all are full: another address's, past its grace"},
        {1000 * ms, 10, "B", true, 5, "all are full: one that has sent bytes, past its grace"},
        {1000 * ms, 11, "B", false, std::nullopt, "B's own are within their grace: the very most"},
        {1010 * ms, 12, "B", false, 10, "there, one that has sent bytes goes whatever its age"},
        {1010 * ms, 13, "B", false, 9, "then the oldest that has sent nothing"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(slots.victimFor(step.address, step.at), step.evicted)
            << step.id << ": " << step.why;
        EXPECT_EQ(slots.take(step.id, step.address, step.at), step.evicted) << step.id;
        if (step.sendsBytes) {
            slots.heard(step.id);
        }
    }
    EXPECT_EQ(slots.size(), 5u);
}

TEST(HeadSlots, ThoseThatOweAProofHaveAGraceOfTheirOwnAndThenMakeWayTheOldestFirst) {
    HeadSlots slots(3, 8);
    slots.take(1, "10.0.0.9", 0);
    slots.take(2, "10.0.0.9", 0);
    slots.take(3, "10.0.0.9", 0);
    slots.answered(2, 0);
    slots.heard(2); // the proof's first bytes
    slots.answered(1, 0);
    slots.heard(3);
    EXPECT_EQ(slots.take(4, "10.0.0.9", grace), 3u) << "a head still coming goes first";
    EXPECT_EQ(slots.take(5, "10.0.0.9", grace), std::nullopt)
        << "4 and those that owe a proof are within their grace";
    const std::int64_t later = HeadSlots::answeredGraceUs;
    EXPECT_EQ(slots.take(6, "10.0.0.9", later), 4u) << "silent past its grace before a proof";
    EXPECT_EQ(slots.take(7, "10.0.0.9", later), 5u);
    EXPECT_EQ(slots.take(8, "10.0.0.9", later), 2u)
        << "then the first answered, not the first taken";
    slots.answered(8, later);
    EXPECT_EQ(slots.take(9, "10.0.0.9", later), 1u);
    EXPECT_EQ(slots.take(10, "10.0.0.9", later), std::nullopt) << "8's grace began when answered";
}

TEST(HeadSlots, LoopsThatReconnectTheMomentTheyAreDroppedNeitherPushOutNorOutpaceAPage) {
    // From the page's own address, with four places an address, 16 in all and 32 at the very
    // most: 16 loops of blocking sockets that send nothing and 40 that send a first byte of a
    // head at once, each reconnecting the moment its connection goes, looked at every 100
    // microseconds. The page's connection, whose
    // head is on its way, comes in the middle of it, and keeps its place for its whole grace.
    HeadSlots slots(4, 16, 32);
    const std::string address = "127.0.0.1";
    std::vector<std::optional<std::uint64_t>> silentLoops(16), slowLoops(40);
    std::uint64_t nextId = 1;
    const std::uint64_t page = 0; // the flood's ids count from 1
    std::size_t silentConnects = 0;
    auto take = [&](std::uint64_t id, std::int64_t now) {
        const std::optional<std::uint64_t> evicted = slots.take(id, address, now);
        ASSERT_NE(evicted, page) << now;
        for (auto* loops : {&silentLoops, &slowLoops}) {
            for (std::optional<std::uint64_t>& held : *loops) {
                if (evicted && held == evicted) {
                    held.reset();
                }
            }
        }
    };
    const std::int64_t pageAt = 1000;
    for (std::int64_t now = 0; now < pageAt + grace; now += 100) {
        if (now == pageAt) {
            take(page, now);
        }
        for (std::optional<std::uint64_t>& held : silentLoops) {
            if (!held) {
                held = nextId++;
                ++silentConnects;
                take(*held, now);
            }
        }
        for (std::optional<std::uint64_t>& held : slowLoops) {
            if (!held) {
                held = nextId++;
                take(*held, now);
                slots.heard(*held);
            }
        }
        ASSERT_LE(slots.size(), 32u);
    }
    EXPECT_LE(silentConnects, 16u * 2) << "each held its place for its grace";
}

} // namespace
} // namespace phone_web
