#include <serial/port_map.h>
#include <serial/port_name.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace serial {

namespace {

using std::filesystem::path;

// The XDG base-directory rules say to ignore a relative path in these variables.
path absoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

// lstat: a symlink in place of the directory could point anywhere, so it does not count.
bool isPrivateDirectory(const path& directory) {
    struct stat info {};
    return lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whoever can write the ports directory, or the one that holds it, decides which device a
// port name opens.
bool isTrustedPortsDirectory(const path& ports) {
    return isPrivateDirectory(ports.parent_path()) && isPrivateDirectory(ports);
}

// Why `directory` is not private; nothing when it is, or when it is not there at all.
std::optional<SkippedDirectory::Why> whyNotPrivate(const path& directory) {
    struct stat info {};
    if (lstat(directory.c_str(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode))
        return SkippedDirectory::Why::Symlink;
    if (!S_ISDIR(info.st_mode))
        return SkippedDirectory::Why::NotADirectory;
    if (info.st_uid != geteuid())
        return SkippedDirectory::Why::OtherOwner;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return SkippedDirectory::Why::WritableByOthers;
    return {};
}

void makeDirectory(const path& directory) {
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(directory.string() + ": " + std::system_category().message(errno));
}

} // namespace

std::filesystem::path runtimePortsDirectory(bool create) {
    const path runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR");
    // /tmp is shared: the directory carries the user's id, and the ownership check below
    // refuses one that someone else made first.
    const path base = runtime.empty() ? path("/tmp") / ("deskcar-" + std::to_string(geteuid()))
                                      : runtime / "deskcar";
    const path ports = base / "ports";
    if (create) {
        makeDirectory(base);
        makeDirectory(ports);
        if (!isTrustedPortsDirectory(ports))
            throw std::runtime_error(
                ports.string() + ": not a private directory (it and " + base.string() +
                " must be real directories owned by you and not writable by group or others)");
    }
    return ports;
}

std::filesystem::path configPortsDirectory() {
    path config = absoluteFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty()) {
        path home = absoluteFromEnvironment("HOME");
        if (home.empty()) {
            const passwd* user = getpwuid(geteuid());
            if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/')
                return {};
            home = user->pw_dir;
        }
        config = home / ".config";
    }
    return config / "deskcar" / "ports";
}

std::filesystem::path portLink(const std::string& name) {
    if (portNumber(name) == 0)
        return {};
    for (const path& ports : {runtimePortsDirectory(false), configPortsDirectory()}) {
        if (ports.empty() || !isTrustedPortsDirectory(ports))
            continue;
        const path link = ports / name;
        struct stat info {};
        if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return link;
    }
    return {};
}

std::filesystem::path resolvePortName(const std::string& name) {
    const int number = portNumber(name);
    if (number == 0)
        return {};
    if (path link = portLink(name); !link.empty())
        return link;
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::vector<SkippedDirectory> skippedPortsDirectories() {
    std::vector<SkippedDirectory> skipped;
    for (const path& ports : {runtimePortsDirectory(false), configPortsDirectory()}) {
        struct stat info {};
        // Nothing there is nothing passed over.
        if (ports.empty() || lstat(ports.c_str(), &info) != 0)
            continue;
        for (const path& directory : {ports.parent_path(), ports}) {
            if (const auto why = whyNotPrivate(directory)) {
                skipped.push_back({ports.string(), directory.string(), *why});
                break;
            }
        }
    }
    return skipped;
}

} // namespace serial
