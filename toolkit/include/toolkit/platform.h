#pragma once

#include <toolkit/canvas.h>
#include <toolkit/failures.h>
#include <toolkit/font.h>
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

    // The pane the program draws, from the desktop's top-left corner: the desktop's picture is
    // exactly this much whatever the screens, so that the pane is filled on a smaller one and
    // a larger one costs no more. The program sets it before it asks for the picture or shows
    // a window.
    void setPaneSize(int width, int height);

    // The desktop's picture under the pane, the pane's size, taken once: at the first call, or
    // before the first window of the program is shown, whichever comes first, so the
    // program's own window is never in it. Where no picture could be had, or no monitor shows
    // a part of the pane, it is black there and desktopFailure() says why.
    const Canvas& desktop();
    // What the picture lacks and why, once it is taken; kept after it is released.
    const std::optional<DesktopFailure>& desktopFailure() const { return desktopFailure_; }
    // The program has its own copy of the desktop's picture and asks for it no more: it is
    // freed (a full-screen picture is megabytes). From then on desktop() throws
    // std::logic_error, as the picture cannot be taken again once the program's window may be
    // on the screen.
    virtual void releaseDesktop();
    // Writes `text` on `canvas` in `font` and its colour, its top-left corner at x,y, cut
    // short with an ellipsis beyond `maxWidth` pixels: for words drawn into a picture.
    virtual void drawText(Canvas& canvas, int x, int y, const std::string& text, const Font& font,
                          int maxWidth) = 0;

    // Milliseconds on the clock that timers tick by; it only goes forward. The base reads the
    // system's monotonic clock.
    virtual std::int64_t milliseconds() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A short value the program keeps from one run to the next under `name` (letters, digits
    // and '-'), in the user's own settings folder for the program ($XDG_CONFIG_HOME/deskcar on
    // Linux, %APPDATA%\deskcar on Windows). None when it was never kept or cannot be read;
    // what it holds is for the program to check, as anyone may have written it.
    virtual std::optional<std::string> remembered(const std::string& name) = 0;
    // Keeps `value` under `name`, replacing what was there whole or not at all. False when it
    // could not be kept.
    virtual bool remember(const std::string& name, const std::string& value) = 0;

    // A text of the program in the user's language. The program's own texts are the source;
    // the base shows them unchanged.
    virtual std::string translate(const std::string& source) { return source; }

    // A TCP server listening as `where` says, whose events arrive through this loop.
    virtual ListenResult listenTcp(const ListenOn& where, TcpServer::Events events) = 0;

protected:
    int paneWidth() const { return paneWidth_; }
    int paneHeight() const { return paneHeight_; }
    struct DesktopShot {
        Canvas picture;
        std::optional<DesktopFailure> failure;
    };
    // Takes the desktop's picture under the pane now, the pane's size.
    virtual DesktopShot takeDesktop() = 0;
    // A backend calls this before it shows a window of the program.
    void takeDesktopUnlessTaken();

private:
    int paneWidth_ = 0;
    int paneHeight_ = 0;
    std::optional<Canvas> desktop_;
    std::optional<DesktopFailure> desktopFailure_;
    bool desktopReleased_ = false;
};

} // namespace toolkit
