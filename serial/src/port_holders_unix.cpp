#include "port_holders.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace serial::detail {

namespace {

// Linux's fixed character-device numbers (the kernel's devices.txt).
constexpr unsigned VirtualConsoleMajor = 4; // minors 0 to 63; 64 and up are /dev/ttyS*
constexpr unsigned FirstSerialMinorOfMajor4 = 64;
constexpr unsigned SystemTerminalMajor = 5; // /dev/tty, /dev/console, /dev/ptmx, ttyprintk
constexpr unsigned BsdPtyMasterMajor = 2;
constexpr unsigned FirstPtyMasterMajor = 128;
constexpr unsigned LastPtyMasterMajor = 135;
constexpr unsigned FirstPtySlaveMajor = 136;
constexpr unsigned LastPtySlaveMajor = 143;
const dev_t PtyMultiplexer = makedev(5, 2);

// The program that ModemManager is: many desktops run it, and it claims every device that
// looks like a modem, phones included, as soon as it appears.
constexpr std::string_view ModemManager = "ModemManager";

bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string programOf(const std::string& pid) {
    const std::string process = "/proc/" + pid;
    std::ifstream comm(process + "/comm");
    std::string name;
    std::getline(comm, name);
    std::error_code unseen;
    const std::string executable =
        baseName(std::filesystem::read_symlink(process + "/exe", unseen).string());
    std::ifstream cmdline(process + "/cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    return programName(name, unseen ? std::string() : executable, first);
}

unsigned pseudoTerminalIndex(dev_t device) {
    return (major(device) - FirstPtySlaveMajor) * 256 + minor(device);
}

// Two descriptors' files are the same terminal. Each mount of the pseudo-terminal file system
// numbers its terminals from 0, so there the file system must match as well.
bool sameTerminal(const struct stat& file, const struct stat& terminal) {
    return S_ISCHR(file.st_mode) && file.st_rdev == terminal.st_rdev &&
           (!isPseudoTerminal(major(terminal.st_rdev)) || file.st_dev == terminal.st_dev);
}

// The terminal a /dev/ptmx descriptor is the other end of, from the line "tty-index:" that
// Linux gives in its fdinfo; -1 when it does not say.
long otherEndIndex(const std::string& pid, const std::string& descriptor) {
    std::ifstream info("/proc/" + pid + "/fdinfo/" + descriptor);
    constexpr std::string_view key = "tty-index:";
    for (std::string line; std::getline(info, line);) {
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

bool isModemManager(const Process& process) {
    return process.program == ModemManager;
}

} // namespace

std::string programName(const std::string& kernelName, const std::string& executable,
                        const std::string& firstArgument) {
    // The kernel keeps the first 15 bytes of a name.
    constexpr std::size_t kernelNameLength = 15;
    // A program that named itself (a forked helper, a rewritten argument list: "sshd: user")
    // keeps the name it gave; so does a login shell's "-bash".
    const bool ranUnderItsOwnName =
        !executable.empty() && executable.substr(0, kernelNameLength) == kernelName;
    const std::string command = baseName(firstArgument);
    const bool aCommandPath = !command.empty() && command.front() != '-' &&
                              std::all_of(firstArgument.begin(), firstArgument.end(), [](char c) {
                                  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                         (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                                         c == '.' || c == '+' || c == '/';
                              });
    return ranUnderItsOwnName && aCommandPath ? command : kernelName;
}

bool isPseudoTerminal(unsigned major) {
    return major >= FirstPtySlaveMajor && major <= LastPtySlaveMajor;
}

Terminal terminalKind(unsigned major, unsigned minor) {
    if (major == VirtualConsoleMajor && minor < FirstSerialMinorOfMajor4)
        return Terminal::VirtualConsole;
    if (major == SystemTerminalMajor && minor <= 3)
        return Terminal::SystemTerminal;
    if (major == BsdPtyMasterMajor || (major >= FirstPtyMasterMajor && major <= LastPtyMasterMajor))
        return Terminal::PseudoTerminalControllingSide;
    return Terminal::MaybeSerialLine;
}

Holders findHolders(const struct stat& terminal, int ownDescriptor) {
    Holders found;
    const bool pseudoTerminal = isPseudoTerminal(major(terminal.st_rdev));
    const std::string self = std::to_string(getpid());
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc)
        return found;
    while (const dirent* entry = readdir(proc.get())) {
        const std::string pid = entry->d_name;
        if (!isNumber(pid))
            continue;
        const std::string descriptors = "/proc/" + pid + "/fd";
        const std::unique_ptr<DIR, int (*)(DIR*)> open(opendir(descriptors.c_str()), closedir);
        if (!open) {
            // A process that has ended meanwhile holds nothing.
            if (errno == EACCES || errno == EPERM)
                found.unseen.push_back({std::stoi(pid), programOf(pid)});
            continue;
        }
        bool holds = false;
        bool holdsOtherEnd = false;
        while (const dirent* descriptor = readdir(open.get())) {
            const std::string number = descriptor->d_name;
            if (!isNumber(number) || (pid == self && std::stoi(number) == ownDescriptor))
                continue;
            struct stat file {};
            if (stat((descriptors + "/" + number).c_str(), &file) != 0)
                continue;
            if (sameTerminal(file, terminal))
                holds = true;
            else if (pseudoTerminal && S_ISCHR(file.st_mode) && file.st_rdev == PtyMultiplexer &&
                     otherEndIndex(pid, number) == pseudoTerminalIndex(terminal.st_rdev))
                holdsOtherEnd = true;
        }
        if (holds)
            found.holders.push_back({std::stoi(pid), programOf(pid)});
        if (holdsOtherEnd)
            found.otherEnd.push_back({std::stoi(pid), programOf(pid)});
    }
    for (auto* processes : {&found.holders, &found.unseen, &found.otherEnd})
        std::sort(processes->begin(), processes->end(),
                  [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return found;
}

Judgement judgeHold(const std::string& device, bool pseudoTerminal, HeldBy how, bool canClear,
                    const Holders& found) {
    Judgement judgement;
    if (!found.holders.empty()) {
        judgement.advice = {
            Advice::Kind::HeldBy,
            {},
            found.holders,
            std::any_of(found.holders.begin(), found.holders.end(), isModemManager)};
        return judgement;
    }
    // Only exclusive mode outlives its holder, and only when nobody could be holding the port
    // out of sight is a hold known to be left behind. A pseudo-terminal is the exception: it
    // is made by a program of the user's own, which deskcar sees, and the system services
    // that deskcar cannot see leave pseudo-terminals alone.
    const bool leftBehind =
        how == HeldBy::ExclusiveMode && (found.unseen.empty() || pseudoTerminal);
    if (leftBehind && found.unseen.empty() && canClear) {
        judgement.clear = true;
        return judgement;
    }
    if (leftBehind) {
        judgement.kind = OpenFailure::Kind::LeftLocked;
        if (!pseudoTerminal)
            judgement.advice = {Advice::Kind::UnplugDevice};
        else if (!found.otherEnd.empty())
            judgement.advice = {Advice::Kind::RestartOtherEnd, {}, found.otherEnd};
        else
            judgement.advice = {Advice::Kind::RestartPseudoTerminalMaker, device};
        return judgement;
    }
    const auto modemManager =
        std::find_if(found.unseen.begin(), found.unseen.end(), isModemManager);
    if (modemManager != found.unseen.end())
        judgement.advice = {Advice::Kind::ModemManagerMayHold, {}, {*modemManager}, true};
    else
        judgement.advice = {Advice::Kind::AskFuser, device};
    return judgement;
}

} // namespace serial::detail
