#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace phone_web {

// The places for connections that are still sending their request head. One address holds
// a few of them and all together a larger pool; a newcomer is always let in, and when there
// is no room the oldest of those still waiting makes way for it (of its own address first),
// so that a flood of slow or silent connections cannot keep a page out: a browser sends its
// head at once, and is through before the flood's next connection takes its place.
class HeadSlots {
public:
    static constexpr std::size_t defaultPerAddress = 4;
    static constexpr std::size_t defaultTotal = 64;

    HeadSlots(std::size_t perAddress = defaultPerAddress, std::size_t total = defaultTotal)
        : perAddress_(perAddress), total_(total) {}

    // Takes a place for connection `id` from `address`: the connection to close to make room
    // for it, if one must go.
    std::optional<std::uint64_t> take(std::uint64_t id, const std::string& address);
    // The connection's head has come, or the connection has gone.
    void release(std::uint64_t id);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::string address;
    };

    std::size_t perAddress_;
    std::size_t total_;
    std::deque<Entry> entries_; // oldest first
};

} // namespace phone_web
