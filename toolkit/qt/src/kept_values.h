#pragma once

#include <optional>
#include <string>

namespace toolkit::qt {

// The values the program keeps from run to run, one small file each in
// $XDG_CONFIG_HOME/deskcar (~/.config/deskcar without it).
std::optional<std::string> readKeptValue(const std::string& name);
bool writeKeptValue(const std::string& name, const std::string& value);

} // namespace toolkit::qt
