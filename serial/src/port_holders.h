#pragma once

#include <serial/serial_advice.h>

#include <sys/stat.h>

#include <string>
#include <vector>

// Who holds a terminal that deskcar could not have to itself, as far as Linux lets it look,
// and what the user can do about it. A port is held two ways: the terminal's exclusive mode,
// which outlives its holder when the terminal does (a pseudo-terminal lives as long as its
// other end is open), and an advisory lock, which dies with the last descriptor.
namespace serial::detail {

struct Holders {
    // The processes that have the terminal open.
    std::vector<Process> holders;
    // The processes whose open files deskcar may not look at (another user's, unless it runs
    // as root): any of them may hold the terminal unseen.
    std::vector<Process> unseen;
    // For a pseudo-terminal: the processes that hold its other end.
    std::vector<Process> otherEnd;
};

// Looks through /proc for the processes that have `terminal` open, leaving out this
// process's descriptor `ownDescriptor` (the one just opened; -1 for none).
Holders findHolders(const struct stat& terminal, int ownDescriptor);

// How the port was found held.
enum class HeldBy {
    // Exclusive mode: it may have been left behind by a program that has ended.
    ExclusiveMode,
    // The advisory lock: some descriptor is still open.
    Lock,
};

struct Judgement {
    // Nobody holds the port: the exclusive mode was left behind, and may be cleared.
    bool clear = false;
    OpenFailure::Kind kind = OpenFailure::Kind::Busy;
    Advice advice;
};

// What a hold means. `canClear`: deskcar has the terminal open (root may open a terminal in
// another's exclusive mode) and so could clear a hold nobody has.
Judgement judgeHold(const std::string& device, bool pseudoTerminal, HeldBy how, bool canClear,
                    const Holders& found);

// Whether a character device with this number is a pseudo-terminal's terminal side.
bool isPseudoTerminal(unsigned major);

// What kind of terminal a character device with this number is. Writing a phone's commands
// to a console would put them on the screen, and the controlling side of a pseudo-terminal is
// no port.
enum class Terminal {
    // It may be a serial line.
    MaybeSerialLine,
    VirtualConsole,
    // The controlling terminal, the console or the pseudo-terminal multiplexer.
    SystemTerminal,
    PseudoTerminalControllingSide,
};
Terminal terminalKind(unsigned major, unsigned minor);

// The name a process's user knows it by, from the kernel's name for it (`kernelName`, the
// file it ran, cut to 15 bytes), the file its executable is (`executable`, empty when it
// cannot be seen) and its first argument. A program that a launcher became under another
// file's name (deskcar's launcher becomes deskcar-program) keeps the launcher's name as its
// first argument: that is the one its user typed or clicked.
std::string programName(const std::string& kernelName, const std::string& executable,
                        const std::string& firstArgument);

} // namespace serial::detail
