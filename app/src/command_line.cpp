/*
 * Turns the arguments into a decision, either to run or to end with translated text and an exit
 * status, and leaves the printing to the caller.
 */
#include "command_line.h"

#include "app/texts.h"

#include <deskcar/version.h>

namespace {

// Exit status of a command line the program does not understand, as other command-line
// programs use it.
constexpr int usageError = 2;

} // namespace

CommandLine readCommandLine(int argc, const char* const* argv, const Translate& translate) {
    // Returning here, for an argc of 0 too, guarantees that argv[1] exists below.
    if (argc <= 1)
        return {};
    const auto said = [&translate](texts::Id id) {
        return translate(std::string(texts::source(id)));
    };
    const std::string usage = said(texts::Id::Usage);
    const std::string argument = argv[1];
    if (argc == 2 && argument == "--help")
        return {false, 0, usage + said(texts::Id::Help), {}};
    if (argc == 2 && argument == "--version")
        return {false, 0, std::string("deskcar ") + deskcar::Version + "\n", {}};
    // A known option gets here only when argc is at least 3, so argv[2] exists: "--help x" reports
    // x, not --help.
    const std::string unexpected =
        argument == "--help" || argument == "--version" ? argv[2] : argument;
    return {false,
            usageError,
            {},
            texts::filled(said(texts::Id::UnexpectedArgument), {unexpected}) + usage};
}
