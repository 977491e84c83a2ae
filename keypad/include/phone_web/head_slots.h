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
// makes way for it (of its own address first).
//
// Who makes way is chosen by how long each has waited, not by how many came after it: a
// flood that reconnects the moment it is dropped brings thousands of newcomers a second, and
// a browser's head, sent at once, still needs a moment to reach us. A connection keeps its
// place for a grace from its acceptance (silentGraceUs), or from its answer when it owes its
// proof (answeredGraceUs: a round trip and the page's reckoning). Of those past their grace,
// the first to make way is the oldest that has sent nothing, else the oldest whose head is
// still coming, else the oldest that owes its proof. While every one is within its grace the
// newcomer is let in beyond the places, up to `ceiling` in all; only there does the oldest
// make way whatever its age (one whose head is still coming, else one that has sent nothing,
// else one that owes its proof). A flood of connections is then held a grace each, and one
// that reconnects blocking on its own connections is slowed to a few a second instead of
// costing the loop thousands.
class HeadSlots {
public:
    static constexpr std::size_t defaultPerAddress = 4;
    static constexpr std::size_t defaultTotal = 64;
    static constexpr std::size_t defaultCeiling = 256;
    // Long enough for a head that was lost once on a phone's Wi-Fi and sent again.
    static constexpr std::int64_t silentGraceUs = 500'000;
    static constexpr std::int64_t answeredGraceUs = 2'000'000;

    HeadSlots(std::size_t perAddress = defaultPerAddress, std::size_t total = defaultTotal,
              std::size_t ceiling = defaultCeiling)
        : perAddress_(perAddress), total_(total), ceiling_(ceiling < total ? total : ceiling) {}

    // Takes a place for connection `id` from `address` at `nowUs`: the connection to close to
    // make room for it, if one must go.
    std::optional<std::uint64_t> take(std::uint64_t id, const std::string& address,
                                      std::int64_t nowUs);
    // Takes a place for `id` once whoever had to make way for it has gone (victimFor()).
    void enter(std::uint64_t id, const std::string& address, std::int64_t nowUs);
    // The connection that would have to make way for a newcomer from `address` at `nowUs`, if
    // any: so that what it has already sent can be read (and a whole head served) before it
    // goes.
    std::optional<std::uint64_t> victimFor(const std::string& address, std::int64_t nowUs) const;
    // The connection has sent bytes: it makes way only after those that have sent nothing.
    void heard(std::uint64_t id);
    // The connection's whole head has come and been answered at `nowUs`; it now owes its
    // proof, and its grace starts again. It counts as the newest of those that owe one.
    void answered(std::uint64_t id, std::int64_t nowUs);
    // The connection's head has come, or the connection has gone.
    void release(std::uint64_t id);
    std::size_t size() const { return entries_.size(); }

private:
    // In the order in which they make way.
    enum class Standing { Silent, Heard, Answered };
    struct Entry {
        std::uint64_t id;
        std::string address;
        std::int64_t sinceUs; // accepted, or answered
        Standing standing = Standing::Silent;
    };

    std::size_t perAddress_;
    std::size_t total_;
    std::size_t ceiling_;
    std::deque<Entry> entries_; // oldest first
};

} // namespace phone_web
