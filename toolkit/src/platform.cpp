#include <toolkit/platform.h>

#include <stdexcept>
#include <utility>

namespace toolkit {

void Platform::setPaneSize(int width, int height) {
    paneWidth_ = width;
    paneHeight_ = height;
}

void Platform::takeDesktopUnlessTaken() {
    if (!desktop_ && !desktopReleased_) {
        DesktopShot shot = takeDesktop();
        desktop_ = std::move(shot.picture);
        desktopFailure_ = std::move(shot.failure);
    }
}

const Canvas& Platform::desktop() {
    if (desktopReleased_)
        throw std::logic_error("the desktop's picture was asked for after it was released");
    takeDesktopUnlessTaken();
    return *desktop_;
}

// The flag outlives the picture: without it the next request would quietly take a new one.
// References handed out by desktop() end here.
void Platform::releaseDesktop() {
    desktop_.reset();
    desktopReleased_ = true;
}

} // namespace toolkit
