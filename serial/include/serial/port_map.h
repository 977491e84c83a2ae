#pragma once

#include <serial/serial_advice.h>

#include <filesystem>
#include <string>
#include <vector>

// How the component's port names ("COM1" ... "COM16") find a device on this system. A name
// resolves, in order, to the symlink of that name in the runtime ports directory (where a
// virtual device publishes itself for the session), to the symlink in the user's lasting
// ports directory, and then to the serial port /dev/ttyS<n-1>. A ports directory is trusted
// only while it is a real directory owned by the user and not writable by group or others.
namespace serial {

// $XDG_RUNTIME_DIR/deskcar/ports, or /tmp/deskcar-<uid>/ports without a runtime directory.
// With `create`, makes the missing directories with mode 0700 and throws
// std::runtime_error when the result is not a directory that only the user controls.
std::filesystem::path runtimePortsDirectory(bool create);

// $XDG_CONFIG_HOME/deskcar/ports (by default ~/.config/deskcar/ports); empty when the
// user has no home directory.
std::filesystem::path configPortsDirectory();

// The path the name maps to (possibly a symlink, possibly to nothing); an empty path for a
// name other than COM1 ... COM16.
std::filesystem::path resolvePortName(const std::string& name);

// The symlink the name maps to in a trusted ports directory, the runtime one first; an empty
// path when there is none.
std::filesystem::path portLink(const std::string& name);

// The ports directories that are there but not trusted, each with why.
std::vector<SkippedDirectory> skippedPortsDirectories();

} // namespace serial
