#pragma once

#include <toolkit/canvas.h>
#include <toolkit/failures.h>
#include <toolkit/tcp_server.h>
#include <toolkit/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace toolkit {

class Form;
class Timer;

// What a backend provides under the toolkit: a clock that drives timers, the message loop,
// modal boxes, the desktop picture and on-screen windows. The headless backend does all of it
// in memory on a virtual clock; a desktop backend maps it onto its window system.
class Platform {
public:
    virtual ~Platform() = default;

    // A timer's Enabled or Interval changed (or it is going away: then it is disabled). An
    // enabled timer's next tick comes one full interval from now.
    virtual void timerChanged(Timer& timer) = 0;
    virtual void timerDestroyed(Timer& timer) = 0;

    // Dispatches every message that is waiting (due timer ticks, input, paints) and returns.
    virtual void processMessages() = 0;
    // Shows the main form and runs the message loop until terminate().
    virtual void run(Form& mainForm) = 0;
    virtual void terminate() = 0;

    // A modal box with one button and the icon of its kind. It runs its own message loop
    // until it is dismissed.
    virtual void showMessage(const std::string& text, MessageKind kind) = 0;
    // The standard box for an exception that reached the entry point.
    virtual void showException(const std::string& text) = 0;

    // The pane the program draws, from the screen's top-left corner: the desktop's picture
    // covers at least this much whatever the screen, so that the pane is filled on a smaller
    // one. The program sets it before it asks for the picture or shows a window.
    void setPaneSize(int width, int height);

    // The desktop's picture, taken once: at the first call, or before the first window of the
    // program is shown, whichever comes first, so the program's own window is never in it.
    const Canvas& desktop();
    // The program has its own copy of the desktop's picture and asks for it no more: it is
    // freed (a full-screen picture is megabytes). From then on desktop() throws
    // std::logic_error, as the picture cannot be taken again once the program's window may be
    // on the screen.
    virtual void releaseDesktop();
    // The program's words for why no picture of the desktop could be had: the one line the
    // picture that stands in for it shows. The program may say it elsewhere too (standard
    // error). Set before the picture is taken; without it the stand-in says nothing.
    void setDesktopMissing(std::function<std::string(const DesktopFailure&)> words);

    // Milliseconds on the clock that timers tick by; it only goes forward. The base reads the
    // system's monotonic clock.
    virtual std::int64_t milliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A text of the program in the user's language. The program's own texts are the source;
    // the base shows them unchanged.
    virtual std::string translate(const std::string& source) { return source; }

    // A TCP server listening as `where` says, whose events arrive through this loop.
    virtual ListenResult listenTcp(const ListenOn& where, TcpServer::Events events) = 0;

protected:
    int paneWidth() const { return paneWidth_; }
    int paneHeight() const { return paneHeight_; }
    // Takes the desktop's picture now, from the screen's top-left corner, at least the pane.
    virtual Canvas takeDesktop() = 0;
    // A backend calls this before it shows a window of the program.
    void takeDesktopUnlessTaken();
    // The line the stand-in for the desktop's picture shows, in the program's words.
    std::string desktopMissing(const DesktopFailure& failure) const;

private:
    int paneWidth_ = 0;
    int paneHeight_ = 0;
    std::optional<Canvas> desktop_;
    bool desktopReleased_ = false;
    std::function<std::string(const DesktopFailure&)> desktopMissing_;
};

} // namespace toolkit
