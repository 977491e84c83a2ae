/*
 * Turns the toolkit's failure values into translated messages for the user. A desktop failure is
 * first mapped to a reason, which is set into a whole sentence, and the one-line form adds the
 * failure's detail to that. A refused window or control takes a separate path, with the error
 * number as its argument.
 */
#include "app/toolkit_texts.h"

#include "app/texts.h"

namespace texts {

namespace {

using toolkit::DesktopFailure;
using toolkit::WindowSystemRefusal;

std::string reason(const toolkit::Application& app, const DesktopFailure& failure) {
    switch (failure.kind) {
    case DesktopFailure::Kind::NotADesktop:
        return text(app, Id::NotADesktop, {failure.platform});
    case DesktopFailure::Kind::NoScreen:
        return text(app, Id::NoScreen);
    case DesktopFailure::Kind::NothingFromXServer:
        return text(app, Id::NothingFromXServer);
    case DesktopFailure::Kind::WrongSizeFromXServer:
        // The order follows the text's placeholders, picture before screen: 800x600 on a 1280x1024
        // screen passes 800, 600, 1280, 1024.
        return text(app, Id::WrongSizeFromXServer,
                    {std::to_string(failure.width), std::to_string(failure.height),
                     std::to_string(failure.screenWidth), std::to_string(failure.screenHeight)});
    case DesktopFailure::Kind::NoSessionBus:
        return text(app, Id::NoSessionBus);
    case DesktopFailure::Kind::NoPortal:
        return text(app, Id::NoPortal);
    case DesktopFailure::Kind::PortalTurnedDown:
        return text(app, Id::PortalTurnedDown);
    case DesktopFailure::Kind::NotAllowed:
        return text(app, Id::ScreenshotNotAllowed);
    case DesktopFailure::Kind::PortalFailed:
        return text(app, Id::PortalFailed);
    case DesktopFailure::Kind::PortalNoAnswer:
        return text(app, Id::PortalNoAnswer);
    case DesktopFailure::Kind::PortalPictureUnreadable:
        return text(app, Id::PortalPictureUnreadable);
    case DesktopFailure::Kind::NotOnAnyMonitor: {
        // Starts from the first part, so that a default Rect does not enter the union; an empty
        // list keeps the default and never reads element 0.
        toolkit::Rect all = failure.uncovered.empty() ? toolkit::Rect{} : failure.uncovered[0];
        for (const toolkit::Rect& part : failure.uncovered)
            all = all.united(part);
        return text(app, Id::NotOnAnyMonitor,
                    {std::to_string(all.left), std::to_string(all.top), std::to_string(all.right),
                     std::to_string(all.bottom)});
    }
    case DesktopFailure::Kind::PortalNoPicture:
        break;
    }
    // Also the answer for a kind outside the enumerators, so that every path returns a text.
    return text(app, Id::PortalNoPicture);
}

} // namespace

std::string desktopFailure(const toolkit::Application& app, const DesktopFailure& failure) {
    // The reasons carry no closing full stop, because this sentence supplies it.
    return text(app, Id::NoDesktopPicture, {reason(app, failure)});
}

std::string desktopFailureLine(const toolkit::Application& app, const DesktopFailure& failure) {
    const std::string notice = desktopFailure(app, failure);
    // Without a detail the notice stands alone, rather than ending in empty brackets.
    if (failure.detail.empty())
        return notice;
    return text(app, Id::Bracketed, {notice, failure.detail});
}

std::string windowSystemRefusal(const toolkit::Application& app,
                                const WindowSystemRefusal& refusal) {
    switch (refusal.kind()) {
    case WindowSystemRefusal::Kind::Window:
        break;
    case WindowSystemRefusal::Kind::Control:
        return text(app, Id::ControlRefused, {std::to_string(refusal.error())});
    }
    return text(app, Id::WindowRefused, {std::to_string(refusal.error())});
}

} // namespace texts
