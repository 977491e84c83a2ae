#include <serial/port_name.h>

#include <fcntl.h>
#include <phone_tool/pty_publisher.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace phone_tool {

namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

// The target of a symlink, or empty when `path` is not one.
std::string linkTarget(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    return ec ? std::string() : target.string();
}

// A new pseudo-terminal, raw on the terminal side and with a non-blocking controlling side.
bool openRawPty(int& master, std::string& device, std::string& error) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = "cannot open a pseudo-terminal: " + systemError(errno);
        if (master >= 0) {
            ::close(master);
        }
        return false;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        error = "cannot name the pseudo-terminal: " + systemError(errno);
        ::close(master);
        return false;
    }
    device = name;

    // Raw on the terminal side, so that a CR arrives as a CR and nothing is echoed by the
    // line discipline; the settings stay with the terminal after this descriptor closes.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = "cannot open " + device + ": " + systemError(errno);
        ::close(master);
        return false;
    }
    termios settings{};
    bool raw = ::tcgetattr(slave, &settings) == 0;
    if (raw) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B9600);
        raw = ::tcsetattr(slave, TCSANOW, &settings) == 0;
    }
    int rawError = errno;
    ::close(slave);
    if (!raw) {
        error = "cannot set " + device + " to raw mode: " + systemError(rawError);
        ::close(master);
        return false;
    }
    int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    return true;
}

} // namespace

bool PtyPublisher::publishLink(std::string& error) {
    // Made under a temporary name and renamed over the old one, so that a reader never sees
    // the port missing or half made.
    const std::filesystem::path directory = link_.parent_path();
    const std::string portName = link_.filename().string();
    std::filesystem::path temporary =
        directory / ("." + portName + "." + std::to_string(::getpid()) + ".new");
    ::unlink(temporary.c_str());
    if (::symlink(device_.c_str(), temporary.c_str()) != 0) {
        error = "cannot create " + temporary.string() + ": " + systemError(errno);
        return false;
    }
    if (::rename(temporary.c_str(), link_.c_str()) != 0) {
        error = "cannot create " + link_.string() + ": " + systemError(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

PtyPublisher::Recovery PtyPublisher::releaseStaleHold(std::string& error) {
    // A holder that died without letting go left the terminal in exclusive mode, which stays
    // with the terminal for as long as this side is open and refuses every later open but
    // root's. Whoever may open it anyway can clear it; anyone else gets a new terminal under
    // the same name.
    int probe = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe >= 0) {
        int exclusive = 0;
        bool stale = ::ioctl(probe, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
        if (stale) {
            ::ioctl(probe, TIOCNXCL);
        }
        ::close(probe);
        return stale ? Recovery::Cleared : Recovery::NotNeeded;
    }
    if (errno != EBUSY) {
        error = "cannot open " + device_ + ": " + systemError(errno);
        return Recovery::Failed;
    }
    int master = -1;
    std::string device;
    if (!openRawPty(master, device, error)) {
        return Recovery::Failed;
    }
    // Onto the same descriptor number, so that whoever reads and writes the controlling
    // side goes on with the new terminal.
    if (::dup2(master, master_) < 0) {
        error = "cannot replace the pseudo-terminal: " + systemError(errno);
        ::close(master);
        return Recovery::Failed;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::close(master);
    device_ = device;
    return publishLink(error) ? Recovery::Renewed : Recovery::Failed;
}

bool PtyPublisher::isPortName(std::string_view name) {
    const int number = serial::portNumber(name);
    return number >= serial::FirstPortNumber && number <= serial::LastPortNumber;
}

std::unique_ptr<PtyPublisher> PtyPublisher::publish(const std::filesystem::path& directory,
                                                    const std::string& portName,
                                                    std::string& error) {
    if (!isPortName(portName)) {
        error = "'" + portName + "' is not a port name (COM1 to COM15)";
        return nullptr;
    }
    std::unique_ptr<PtyPublisher> p(new PtyPublisher);
    p->link_ = directory / portName;
    p->lockPath_ = directory / ("." + portName + ".lock");

    // The lock tells a live phone's link from one a killed phone left behind. A holder
    // removes the lock file before releasing it, so a lock won on a file that has since been
    // removed or replaced is no lock: take it again.
    for (int attempt = 0; p->lock_ < 0; ++attempt) {
        int fd = ::open(p->lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = "cannot create " + p->lockPath_.string() + ": " + systemError(errno);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            ::close(fd);
            error = e == EWOULDBLOCK
                        ? portName + " is already published by another virtual phone (" +
                              p->link_.string() + ")"
                        : "cannot lock " + p->lockPath_.string() + ": " + systemError(e);
            return nullptr;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(p->lockPath_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            p->lock_ = fd;
        } else {
            ::close(fd);
            if (attempt == 10) {
                error = "cannot lock " + p->lockPath_.string() + ": it keeps changing";
                return nullptr;
            }
        }
    }

    struct stat existing {};
    if (::lstat(p->link_.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            error =
                p->link_.string() + " exists and is not a link; remove it to publish " + portName;
            return nullptr;
        }
        std::string target = linkTarget(p->link_);
        struct stat device {};
        // With the lock ours, a link to a pseudo-terminal is one a phone left behind when it
        // was killed; a link to anything else that exists is someone's own port map.
        bool live = ::stat(p->link_.c_str(), &device) == 0;
        if (live && target.rfind("/dev/pts/", 0) != 0) {
            error = p->link_.string() + " points at " + target +
                    ", which is not a virtual phone's; remove the link to publish " + portName;
            return nullptr;
        }
    }

    int master = -1;
    if (!openRawPty(master, p->device_, error)) {
        return nullptr;
    }
    p->master_ = master;
    if (!p->publishLink(error)) {
        return nullptr;
    }
    return p;
}

PtyPublisher::~PtyPublisher() {
    // Only our own link goes: another phone may have replaced it after this one lost it.
    if (!device_.empty() && linkTarget(link_) == device_) {
        ::unlink(link_.c_str());
    }
    if (lock_ >= 0) {
        ::unlink(lockPath_.c_str());
        ::close(lock_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

} // namespace phone_tool
