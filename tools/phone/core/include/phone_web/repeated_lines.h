#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace phone_web {

// Log lines of one kind, summed once a second, so that whoever can make the server write a
// line cannot grow the log without bound: the first of a kind in a second is written as it
// comes, and those after it in the same second are counted and written as one line when the
// second is over. Time is the caller's, in milliseconds of a steady clock.
class RepeatedLines {
public:
    static constexpr std::int64_t windowMs = 1000;

    struct Summary {
        std::string kind;
        std::size_t repeated;
    };

    // Whether a line of `kind` is to be written now; if not, it is counted.
    bool admit(const std::string& kind, std::int64_t nowMs);
    // The sums of the seconds that have ended by `nowMs`, each kind's second closed; the
    // largest time gives them all, as when the server stops.
    std::vector<Summary> due(std::int64_t nowMs);
    // Whether a second is open, so that its sum may fall due.
    bool pending() const { return !windows_.empty(); }

private:
    struct Window {
        std::int64_t startMs;
        std::size_t repeated = 0;
    };
    std::map<std::string, Window> windows_;
};

} // namespace phone_web
