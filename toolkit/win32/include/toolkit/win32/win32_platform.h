#pragma once

#include <toolkit/platform.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace toolkit::win32 {

// The toolkit on plain Win32 and GDI. The program's entry point holds one for the whole run,
// created before the application object and destroyed after it.
//
// Timers are kept by the platform's own loops: the main loop waits for messages until the next
// tick is due and runs the ticks due then, once the queue is empty, as window timers' ticks
// come; processMessages runs the due ones too, so a tick can run nested in a handler that
// processes messages. While a message box is open, whose loop is Windows' own, they are window
// timers, whose ticks reach it. A timer whose interval is a multiple of a running timer's (or
// divides it) ticks on that timer's beat: its first tick may come up to one beat after its
// full interval, never before, and the two then wake the program once between them. While the
// platform lives the system timer runs at 1 ms resolution, so the program's 10 and 20 ms timers
// keep their intervals instead of rounding up to Windows' default 15.6 ms tick.
class Win32Platform : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

    // Pairs of a source text and its translation.
    using Texts = std::vector<std::pair<std::string, std::string>>;
    // The program's texts are Traditional Chinese (but for a few in English): they are shown
    // from `simplified` where Windows' language is Chinese in its simplified script (the
    // mainland's, Singapore's), from `traditional` for any other Chinese, and in English,
    // from `english`, for every other language.
    void useUserLanguage(Texts english, Texts traditional, Texts simplified);

    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    void timerChanged(Timer& timer) override;
    void timerDestroyed(Timer& timer) override;
    void processMessages() override;
    void run(Form& mainForm) override;
    void terminate() override;
    void showMessage(const std::string& text, MessageKind kind) override;
    void showException(const std::string& text) override;
    std::string translate(const std::string& source) override;
    void drawText(Canvas& canvas, int x, int y, const std::string& text, const Font& font,
                  int maxWidth) override;
    std::optional<std::string> remembered(const std::string& name) override;
    bool remember(const std::string& name, const std::string& value) override;
    ListenResult listenTcp(const ListenOn& where, TcpServer::Events events) override;

private:
    DesktopShot takeDesktop() override;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace toolkit::win32
