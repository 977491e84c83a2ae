/*
 * Takes the desktop's picture on first need, keeps it for later callers and gives it up for good
 * on release.
 */
#include <toolkit/platform.h>

#include <stdexcept>
#include <utility>

namespace toolkit {

void Platform::setPaneSize(int width, int height) {
    paneWidth_ = width;
    paneHeight_ = height;
}

void Platform::takeDesktopUnlessTaken() {
    if (!desktop_ && !desktopReleased_)
        desktop_ = takeDesktop();
}

const Canvas& Platform::desktop() {
    if (desktopReleased_)
        throw std::logic_error("the desktop's picture was asked for after it was released");
    takeDesktopUnlessTaken();
    return *desktop_;
}

void Platform::setDesktopMissing(std::function<std::string(const DesktopFailure&)> words) {
    desktopMissing_ = std::move(words);
}

std::string Platform::desktopMissing(const DesktopFailure& failure) const {
    return desktopMissing_ ? desktopMissing_(failure) : std::string();
}

// The flag outlives the picture: without it the next request would quietly take a new one.
// References handed out by desktop() end here.
void Platform::releaseDesktop() {
    desktop_.reset();
    desktopReleased_ = true;
}

} // namespace toolkit
