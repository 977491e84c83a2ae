#pragma once

#include <toolkit/failures.h>

#include <string>

namespace toolkit {
class Application;
}

// What the toolkit reports as facts (why there is no picture of the desktop, what the window
// system refused), in the user's words from the program's texts.
namespace texts {

// The one line on the picture that stands in for the desktop's.
std::string desktopFailure(const toolkit::Application& app, const toolkit::DesktopFailure& failure);
// The same on standard error, with what the system said of it.
std::string desktopFailureLine(const toolkit::Application& app,
                               const toolkit::DesktopFailure& failure);
std::string windowSystemRefusal(const toolkit::Application& app,
                                const toolkit::WindowSystemRefusal& refusal);

} // namespace texts
