#pragma once

#include <functional>
#include <string>

// deskcar's command line: nothing, or one of --help and --version. The window toolkit's own
// options are not offered: the program has no command line beyond these two.
struct CommandLine {
    // False when the program should print `out` and `err` and end with `exitCode` instead.
    bool run = true;
    int exitCode = 0;
    std::string out;
    std::string err;
};

// A source text in the user's language.
using Translate = std::function<std::string(const std::string&)>;

CommandLine readCommandLine(int argc, const char* const* argv, const Translate& translate);
