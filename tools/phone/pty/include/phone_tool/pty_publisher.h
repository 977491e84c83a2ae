#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace phone_tool {

// A pseudo-terminal published as a COM port: the symlink `COMn` in a ports directory points
// at the terminal's device, so that a program opening "COMn" reaches this phone. The link
// and its lock are removed again when the publisher is destroyed.
class PtyPublisher {
public:
    // "COM1" to "COM15", the ports deskcar's selector offers (the component also builds COM16,
    // which no one can pick).
    static bool isPortName(std::string_view name);

    // A pseudo-terminal in raw mode, published as `portName` in `directory`; null, with
    // `error` saying why, when the port is held by another phone or the name is taken by
    // something that is not a phone's.
    static std::unique_ptr<PtyPublisher> publish(const std::filesystem::path& directory,
                                                 const std::string& portName, std::string& error);

    ~PtyPublisher();
    PtyPublisher(const PtyPublisher&) = delete;
    PtyPublisher& operator=(const PtyPublisher&) = delete;

    // For after the other side has closed the terminal: makes sure that the next opener is
    // not refused because a holder died in exclusive mode. The terminal is cleared when this
    // process may open it anyway, or else replaced by a new one under the same name and on
    // the same controlling descriptor.
    enum class Recovery { NotNeeded, Cleared, Renewed, Failed };
    Recovery releaseStaleHold(std::string& error);

    // The controlling side, non-blocking; the phone reads and writes here. The descriptor
    // number stays the same for the publisher's life.
    int masterFd() const { return master_; }
    // The terminal device the link points at.
    const std::string& devicePath() const { return device_; }
    const std::filesystem::path& linkPath() const { return link_; }

private:
    PtyPublisher() = default;
    bool publishLink(std::string& error);

    int master_ = -1;
    int lock_ = -1;
    std::string device_;
    std::filesystem::path link_;
    std::filesystem::path lockPath_;
};

} // namespace phone_tool
