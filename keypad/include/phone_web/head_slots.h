#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace phone_web {

// The places for connections that are still sending their request head (or, upgraded, still
// owe the proof of the secret). One address holds a few of them and all together a larger
// pool; a newcomer is always let in, and when there is no room one of those still waiting
// makes way for it (of its own address first): the oldest that has sent nothing, else the
// oldest whose head is still coming, else the oldest that owes its proof. A browser sends its
// head at once, so it is through, or at least heard, before a flood's next connection takes
// its place, and a flood of silent connections makes way for one another rather than for the
// page. A page that has been answered needs a round trip and its own reckoning before its
// proof comes: a flood that reconnects faster than that must not take its place meanwhile.
class HeadSlots {
public:
    static constexpr std::size_t defaultPerAddress = 4;
    static constexpr std::size_t defaultTotal = 64;

    HeadSlots(std::size_t perAddress = defaultPerAddress, std::size_t total = defaultTotal)
        : perAddress_(perAddress), total_(total) {}

    // Takes a place for connection `id` from `address`: the connection to close to make room
    // for it, if one must go.
    std::optional<std::uint64_t> take(std::uint64_t id, const std::string& address);
    // The connection that would have to make way for a newcomer from `address`, if any: so
    // that what it has already sent can be read (and a whole head served) before it goes.
    std::optional<std::uint64_t> victimFor(const std::string& address) const;
    // The connection has sent bytes: it makes way only after those that have sent nothing.
    void heard(std::uint64_t id);
    // The connection's whole head has come and been answered; it now owes its proof, and makes
    // way only after every head still coming. It counts as the newest of those that owe one.
    void answered(std::uint64_t id);
    // The connection's head has come, or the connection has gone.
    void release(std::uint64_t id);
    std::size_t size() const { return entries_.size(); }

private:
    // In the order in which they make way.
    enum class Standing { Silent, Heard, Answered };
    struct Entry {
        std::uint64_t id;
        std::string address;
        Standing standing = Standing::Silent;
    };

    std::size_t perAddress_;
    std::size_t total_;
    std::deque<Entry> entries_; // oldest first
};

} // namespace phone_web
