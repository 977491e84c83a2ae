#pragma once

#include <serial/serial_advice.h>
#include <serial/serial_device.h>

#include <string>
#include <string_view>

namespace toolkit {
class Application;
}

// What the serial ports report as facts (why a port did not open, what a name leads to, why a
// link went away), in the user's words from the program's texts.
namespace texts {

// The message for a port that did not open: which port and device, why, what to do about it,
// and the ports directories passed over. `failure` null: nothing is known of why.
std::string openFailure(const toolkit::Application& app, std::string_view port,
                        const serial::OpenFailure* failure);
// What a name leads to, for beside the name in the selector; empty for Nothing.
std::string portDescription(const toolkit::Application& app,
                            const serial::Description& description);
// Why a link went away, in the device's account of it; empty for Kind::None.
std::string goneDetail(const toolkit::Application& app, const serial::GoneDetail& detail);
std::string skippedDirectory(const toolkit::Application& app,
                             const serial::SkippedDirectory& skipped);

} // namespace texts
