#include "command_line.h"

#include <deskcar/version.h>

namespace {

constexpr const char* usage = "Usage: deskcar [-h | --help | --version]\n";

// Exit status of a command line the program does not understand, as other command-line
// programs use it.
constexpr int usageError = 2;

} // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
    if (argc <= 1)
        return {};
    const std::string argument = argv[1];
    // -h as well: the virtual phone and most programs take it.
    const auto isHelp = [](const std::string& a) { return a == "--help" || a == "-h"; };
    if (argc == 2 && isHelp(argument)) {
        return {
            false,
            0,
            std::string(usage) +
                "\n"
                "Freezes a picture of your desktop into a 1280x1024 window and drives a little\n"
                "car across it, steered from a phone's keypad over a serial link. Pick the\n"
                "phone's port in the selector and press \"Go !!\"; \"Exit\", Esc or Ctrl+Q\n"
                "end it. No phone at hand: start deskcar-phone, the virtual phone, after it.\n"
                "\n"
                "  -h, --help  show this help and exit\n"
                "  --version   show the version and exit\n",
            {}};
    }
    if (argc == 2 && argument == "--version")
        return {false, 0, std::string("deskcar ") + deskcar::Version + "\n", {}};
    const std::string unexpected = isHelp(argument) || argument == "--version" ? argv[2] : argument;
    return {false, usageError, {}, "deskcar: unexpected argument '" + unexpected + "'\n" + usage};
}
