#pragma once

#include <toolkit/canvas.h>
#include <toolkit/catalogue.h>
#include <toolkit/keys.h>
#include <toolkit/platform.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {
class Button;
class ComboBox;
class Form;
} // namespace toolkit

namespace toolkit::headless {

struct HeadlessNetwork;

// The far end of one connection to a server listening on the headless platform, as a test
// drives it: what it sends arrives as a message of the loop, and it reads everything the
// server sends while it reads at all.
class TcpClient {
public:
    // Arrives at the server with the next dispatch.
    void send(std::string_view bytes);
    // What the server has sent and this client has taken, since the last call.
    std::string takeReceived();
    // A client that stops reading leaves the server's bytes queued there (unsent).
    void setReading(bool reading);
    // Closes this end: the server reads what was sent before, then learns of it.
    void close();
    // The server closed the connection, after sending what it had queued, or dropped it.
    bool closed() const { return closed_; }
    // The server dropped it with bytes still queued: they never came.
    bool dropped() const { return dropped_; }
    const SocketAddress& local() const { return local_; }

private:
    friend struct HeadlessNetwork;
    friend class HeadlessPlatform;
    std::weak_ptr<HeadlessNetwork> network_;
    std::uint64_t server_ = 0;
    ConnectionId id_ = 0;
    SocketAddress local_;
    std::string received_;
    bool reading_ = true;
    bool closed_ = false;
    bool dropped_ = false;
    bool closedHere_ = false;
};

// A backend without a window system, for tests: a virtual clock that only the test moves,
// timers that tick in time order on it, input the test posts, message boxes that are recorded
// and stay open for as long as the test says, a desktop picture and a translation catalogue
// that the test supplies.
//
// Dispatch works as a message loop does: a handler that processes pending messages, or opens a
// message box, runs whatever falls due meanwhile nested inside itself, its own timer included.
class HeadlessPlatform : public Platform {
public:
    using Millis = std::int64_t;

    struct MessageBoxRecord {
        std::string text;
        MessageKind kind = MessageKind::Information;
        Millis shownAt = 0;
    };

    ~HeadlessPlatform() override;

    Millis now() const { return now_; }
    // Moves the clock forward by `ms`, dispatching everything that falls due, in time order.
    void advance(Millis ms);
    void advanceTo(Millis time);
    // The program is busy for `ms`: the clock moves and nothing is dispatched, as when a
    // handler computes or waits on a device while the machine is loaded.
    void pass(Millis ms) { now_ += ms; }

    // Input: a message that arrives at `time` (now, by default) and runs when dispatched.
    void post(std::function<void()> message) { postAt(now_, std::move(message)); }
    void postAt(Millis time, std::function<void()> message);
    // A user's click or pick, delivered and dispatched at once.
    void click(Button& button);
    void select(ComboBox& combo, int index);
    void dropDown(ComboBox& combo);
    // A key pressed in `form`: the form's preview first, then the control with the focus,
    // which does with it what a desktop's control does: Space presses a button, the arrows
    // step a drop-down list to the item before or after the selected one. `repeat`: the
    // keyboard's repeat of a held key, which presses no button.
    void pressKey(Form& form, KeyCode key, ShiftState shift = {}, bool repeat = false);

    const std::vector<MessageBoxRecord>& messageBoxes() const { return messageBoxes_; }
    std::vector<std::string> messageTexts() const;
    // How long (virtual ms) the user takes to dismiss each box; 0 unless set.
    void setMessageBoxDuration(std::function<Millis(const std::string&)> duration) {
        messageBoxDuration_ = std::move(duration);
    }
    const std::vector<std::string>& exceptions() const { return exceptions_; }

    // The desktop's picture, given before it is first asked for; without one it is a plain
    // backdrop of the pane's size.
    void setDesktop(Canvas picture) { givenDesktop_ = std::move(picture); }
    // The picture lacks what `failure` says: all of it (the plain backdrop then stands in), or
    // for NotOnAnyMonitor the parts it names, which are left black.
    void failDesktop(DesktopFailure failure) { desktopFailure_ = std::move(failure); }

    // Words drawn into a picture: recorded, not drawn, as there are no fonts here.
    struct DrawnText {
        int x, y;
        std::string text;
        Font font;
        int maxWidth;
    };
    void drawText(Canvas& canvas, int x, int y, const std::string& text, const Font& font,
                  int maxWidth) override;
    const std::vector<DrawnText>& drawnTexts() const { return drawnTexts_; }

    // The values kept from run to run, in memory: a test sets what an earlier run kept.
    std::optional<std::string> remembered(const std::string& name) override;
    bool remember(const std::string& name, const std::string& value) override;
    std::map<std::string, std::string>& keptValues() { return kept_; }

    // Source text to the user's language; a text it lacks is shown as it is. Empty (the
    // default): the user reads the program's source language.
    void setCatalogue(std::map<std::string, std::string> catalogue) {
        catalogue_ = Catalogue(std::move(catalogue));
    }

    // Network: servers listen on `address` (the default route's, when a server asks for it;
    // "127.0.0.1" unless set) and ports from 49152 up. A client connects from any address:
    // other 127.x addresses stand for other devices. Null when nothing listens there. No port
    // of the machine is ever opened.
    void setDefaultRouteAddress(std::string address);
    std::shared_ptr<TcpClient> connectTcp(const std::string& fromAddress,
                                          const SocketAddress& server);

    // run() shows the form and then runs the loop on the virtual clock for this long, or until
    // terminated; 0 (the default) returns at once.
    void setRunFor(Millis ms) { runFor_ = ms; }
    Form* shownForm() const { return shownForm_; }
    bool terminated() const { return terminated_; }
    // How deep dispatched messages have run inside one another so far: 1 when none has run
    // inside another (a handler that processes messages or opens a box lets them in).
    int deepestNesting() const { return deepestNesting_; }
    // How often the program has asked for its pending messages: on a desktop each time is a
    // call into the window system.
    int messageTurns() const { return messageTurns_; }

    // Platform
    void timerChanged(Timer& timer) override;
    void timerDestroyed(Timer& timer) override;
    void processMessages() override;
    void run(Form& mainForm) override;
    void terminate() override;
    void showMessage(const std::string& text, MessageKind kind) override;
    void showException(const std::string& text) override;
    // Keeps the picture: a test may show one window after another on the same platform.
    void releaseDesktop() override {}
    std::int64_t milliseconds() override { return now_; }
    std::string translate(const std::string& source) override;
    ListenResult listenTcp(const ListenOn& where, TcpServer::Events events) override;

private:
    DesktopShot takeDesktop() override;

    std::optional<DesktopFailure> desktopFailure_;
    std::vector<DrawnText> drawnTexts_;
    std::map<std::string, std::string> kept_;

    struct Due {
        Millis at;
        std::uint64_t order;
        friend auto operator<=>(const Due&, const Due&) = default;
    };
    struct Scheduled {
        Due due;
        Timer* timer = nullptr;        // a timer tick, or
        std::function<void()> message; // a posted message
    };

    // The earliest message due at or before `limit`, taken out of the queue (timers are
    // rescheduled one interval on, as a message loop does before it runs the handler).
    bool takeNext(Millis limit, Scheduled& next);
    // Dispatches in time order up to `limit`, then sets the clock there; with
    // `untilTerminated`, stops early (leaving the clock) once the application is terminated.
    bool dispatchUntil(Millis limit, bool untilTerminated);

    Millis now_ = 0;
    std::uint64_t order_ = 0;
    std::map<Timer*, Due> timers_;
    std::vector<Scheduled> posted_;
    std::vector<MessageBoxRecord> messageBoxes_;
    std::function<Millis(const std::string&)> messageBoxDuration_;
    std::vector<std::string> exceptions_;
    std::optional<Canvas> givenDesktop_;
    Catalogue catalogue_;
    Millis runFor_ = 0;
    Form* shownForm_ = nullptr;
    bool terminated_ = false;
    int nesting_ = 0;
    int deepestNesting_ = 0;
    int messageTurns_ = 0;
    std::shared_ptr<HeadlessNetwork> network_;
};

} // namespace toolkit::headless
