/*
 * Parses a script of one command per line into steps. parse() trims each line, skips blank ones
 * and those starting with '#', splits the rest into words and checks the arguments before it
 * stores a step. The first error ends the parse with a line number and message and no steps.
 */
#include <phone_tool/ascii_case.h>
#include <phone_tool/script_parser.h>

#include <algorithm>
#include <optional>

namespace phone_tool {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    // A carriage return is dropped at the end as well, so scripts with CRLF line ends parse alike.
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The words are views into `s`, valid only while the script's text lives.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < s.size() && !isBlank(s[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> milliseconds(std::string_view s) {
    // The length is tested before converting, so the sum below cannot overflow. It counts leading
    // zeros: "0000000005" has ten digits and is refused.
    if (!allDigits(s) || s.size() > 9) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : s) {
        value = value * 10 + (c - '0');
    }
    if (value > ScriptParser::longestMs) {
        return std::nullopt;
    }
    return value;
}

} // namespace

ScriptParser::Result ScriptParser::parse(std::string_view script) {
    Result result;
    int lineNumber = 0;
    // Clears the steps gathered so far, so that a caller cannot run the part of a script before
    // its error. It returns a copy of `result`, which parse() passes on.
    auto fail = [&result, &lineNumber](std::string message) {
        result.steps.clear();
        result.errorLine = lineNumber;
        result.error = "line " + std::to_string(lineNumber) + ": " + std::move(message);
        return result;
    };

    std::size_t pos = 0;
    // With `<=`, a script ending in a newline yields one last empty line, which is skipped. For
    // "wait 5" and a newline, pos goes 0, 7, 8 and the loop ends at size 7.
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        std::string_view line = trim(script.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }

        std::vector<std::string_view> w = words(line);
        // The line is trimmed and not empty, so there is a first word. The command is matched in
        // lower case, while the unknown-command message quotes it as written.
        std::string command = asciiLowered(w[0]);
        ScriptStep step;
        step.line = lineNumber;
        // A missing word and an unknown key both give nullopt, so each command tests for them at
        // once. `duration` works the same way.
        auto key = [&w](std::size_t i) { return i < w.size() ? keyFromName(w[i]) : std::nullopt; };
        auto duration = [&w](std::size_t i) {
            return i < w.size() ? milliseconds(w[i]) : std::nullopt;
        };

        if (command == "wait") {
            step.kind = ScriptStep::Kind::Wait;
            auto ms = duration(1);
            if (w.size() != 2 || !ms) {
                return fail("wait takes one duration in milliseconds (0 to 86400000)");
            }
            step.ms = *ms;
        } else if (command == "press" || command == "release") {
            step.kind = command == "press" ? ScriptStep::Kind::Press : ScriptStep::Kind::Release;
            auto k = key(1);
            if (w.size() != 2 || !k) {
                return fail(command + " takes one key: 0-9, *, #, up, down, left, right, joy");
            }
            step.key = *k;
        } else if (command == "hold") {
            step.kind = ScriptStep::Kind::Hold;
            auto k = key(1);
            auto ms = duration(2);
            if (w.size() != 3 || !k || !ms) {
                return fail("hold takes a key and a duration in milliseconds");
            }
            step.key = *k;
            step.ms = *ms;
        } else if (command == "expect") {
            step.kind = ScriptStep::Kind::Expect;
            step.ms = defaultExpectTimeoutMs;
            // Cut from the line rather than joined from words, so blanks inside the text stay as
            // written.
            std::string_view text = trim(line.substr(w[0].size()));
            // A last word of digits after the text is the timeout.
            if (w.size() >= 3 && allDigits(w.back())) {
                // "expect AT 500" waits up to 500 ms for "AT", whereas "expect 500" has two words
                // and looks for "500". Text that itself ends in a number needs a timeout after it:
                // "expect AT 5 500" looks for "AT 5". Digits that are too long or above the limit
                // are an error, not text.
                auto ms = milliseconds(w.back());
                if (!ms) {
                    return fail("expect's timeout must be 0 to 86400000 milliseconds");
                }
                step.ms = *ms;
                text = trim(text.substr(0, text.size() - w.back().size()));
            }
            if (text.empty()) {
                return fail("expect takes the text a command line starts with");
            }
            step.text = std::string(text);
        } else if (command == "quit") {
            step.kind = ScriptStep::Kind::Quit;
            if (w.size() != 1) {
                return fail("quit takes nothing");
            }
        } else {
            return fail("unknown command '" + std::string(w[0]) + "'");
        }
        result.steps.push_back(std::move(step));
    }
    return result;
}

} // namespace phone_tool
