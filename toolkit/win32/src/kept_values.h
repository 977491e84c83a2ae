#pragma once

#include <optional>
#include <string>

namespace toolkit::win32 {

// The values the program keeps from run to run, one small file each in %APPDATA%\deskcar.
std::optional<std::string> readKeptValue(const std::string& name);
bool writeKeptValue(const std::string& name, const std::string& value);

} // namespace toolkit::win32
