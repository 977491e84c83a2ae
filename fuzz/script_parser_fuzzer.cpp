// Reads arbitrary text as a phone script. Cut into pieces at line ends (pieces the input
// chooses, line by line, and whole), the steps must be the same, or the same first error;
// and the steps, written out as a script, must read back the same.
#include "lib/pieces.h"

#include <phone_tool/script_parser.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using phone_tool::ScriptParser;
using phone_tool::ScriptStep;

struct Parsed {
    std::vector<ScriptStep> steps;
    int errorLine = 0;
    std::string error;
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// The pieces of a cut, each moved on to the end of the line it ends in, so that no line is
// split: each is parsed on its own, and its line numbers moved on by the lines before it.
Parsed parseInPieces(std::string_view script, const std::vector<std::string_view>& reads) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t wanted = 0;
    for (std::string_view read : reads) {
        wanted += read.size();
        if (wanted <= start) {
            continue;
        }
        const std::size_t lineEnd = script.find('\n', wanted - 1);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        pieces.push_back(script.substr(start, lineEnd - start));
        start = lineEnd + 1;
    }
    pieces.push_back(script.substr(start));

    Parsed parsed;
    int linesBefore = 0;
    for (std::string_view piece : pieces) {
        ScriptParser::Result result = ScriptParser::parse(piece);
        if (!result.ok()) {
            const std::string own = "line " + std::to_string(result.errorLine) + ": ";
            fuzz::check(result.error.rfind(own, 0) == 0 && result.steps.empty(),
                        "an error names its line and keeps no steps");
            const int line = linesBefore + result.errorLine;
            return {
                {}, line, "line " + std::to_string(line) + ": " + result.error.substr(own.size())};
        }
        for (ScriptStep& step : result.steps) {
            step.line += linesBefore;
            parsed.steps.push_back(std::move(step));
        }
        linesBefore += static_cast<int>(std::count(piece.begin(), piece.end(), '\n')) + 1;
    }
    return parsed;
}

std::string written(const std::vector<ScriptStep>& steps) {
    std::string script;
    for (const ScriptStep& step : steps) {
        const std::string key(phone_tool::keyName(step.key));
        switch (step.kind) {
        case ScriptStep::Kind::Wait:
            script += "wait " + std::to_string(step.ms);
            break;
        case ScriptStep::Kind::Press:
            script += "press " + key;
            break;
        case ScriptStep::Kind::Release:
            script += "release " + key;
            break;
        case ScriptStep::Kind::Hold:
            script += "hold " + key + " " + std::to_string(step.ms);
            break;
        case ScriptStep::Kind::Expect:
            script += "expect " + step.text + " " + std::to_string(step.ms);
            break;
        case ScriptStep::Kind::Quit:
            script += "quit";
            break;
        }
        script += '\n';
    }
    return script;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const std::uint16_t seed = input.u16();
    const std::string_view script = input.rest();

    const Parsed parsed =
        fuzz::sameHoweverCut(script, seed, [script](const std::vector<std::string_view>& reads) {
            return parseInPieces(script, reads);
        });
    const ScriptParser::Result whole = ScriptParser::parse(script);
    fuzz::check(Parsed{whole.steps, whole.errorLine, whole.error} == parsed,
                "a script read in pieces reads as the whole");
    if (!whole.ok()) {
        return 0;
    }
    int previous = 0;
    for (const ScriptStep& step : whole.steps) {
        fuzz::check(step.line > previous, "steps come in the order of their lines");
        previous = step.line;
        fuzz::check(step.ms >= 0 && step.ms <= ScriptParser::longestMs, "a duration is in range");
    }
    ScriptParser::Result again = ScriptParser::parse(written(whole.steps));
    fuzz::check(again.ok() && again.steps.size() == whole.steps.size(),
                "steps written out read back");
    for (std::size_t i = 0; i < again.steps.size(); ++i) {
        ScriptStep step = whole.steps[i];
        step.line = static_cast<int>(i) + 1;
        fuzz::check(again.steps[i] == step, "a step written out reads back the same");
    }
    return 0;
}
