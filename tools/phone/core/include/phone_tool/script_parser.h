#pragma once

#include <phone_tool/script_step.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phone_tool {

// Reads the phone's script language (see the README): one command a line, `#` lines are
// comments.
class ScriptParser {
public:
    static constexpr std::int64_t defaultExpectTimeoutMs = 10'000;
    // A day: durations beyond it are typing mistakes, and refusing them keeps time sums
    // far from overflowing.
    static constexpr std::int64_t longestMs = 86'400'000;

    struct Result {
        std::vector<ScriptStep> steps;
        int errorLine = 0;
        std::string error; // empty when the whole script was read
        bool ok() const { return error.empty(); }
    };

    static Result parse(std::string_view script);
};

} // namespace phone_tool
