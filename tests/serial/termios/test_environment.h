#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace serial_test {

// A fresh directory (mode 0700, as mkdtemp makes it), removed with its contents.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "deskcar-test-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable until destroyed.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> old_;
};

// A pseudo-terminal published at `link` (a port name in a ports directory), as the virtual
// phone publishes one: its controlling side, non-blocking, or -1 when none could be made.
inline int publishPty(const std::filesystem::path& link) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return -1;
    std::error_code failed;
    if (grantpt(master) == 0 && unlockpt(master) == 0)
        std::filesystem::create_symlink(ptsname(master), link, failed);
    else
        failed = std::make_error_code(std::errc::io_error);
    if (failed) {
        close(master);
        return -1;
    }
    return master;
}

// A port map of the test's own: XDG_RUNTIME_DIR and XDG_CONFIG_HOME lead into a fresh
// directory, with both ports directories and the folders above them made private, as their
// owner makes them.
struct PrivatePortMap : ::testing::Test {
    TemporaryDirectory root;
    std::filesystem::path runtime = root.path() / "run";
    std::filesystem::path config = root.path() / "config";
    ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.string()};
    ScopedVariable configVariable{"XDG_CONFIG_HOME", config.string()};
    std::filesystem::path runtimePorts = runtime / "deskcar" / "ports";
    std::filesystem::path configPorts = config / "deskcar" / "ports";

    void SetUp() override {
        for (const auto& directory :
             {runtime, runtime / "deskcar", runtimePorts, config, config / "deskcar", configPorts})
            ASSERT_EQ(mkdir(directory.c_str(), 0700), 0) << directory;
    }
};

} // namespace serial_test
