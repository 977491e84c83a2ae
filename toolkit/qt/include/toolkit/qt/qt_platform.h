#pragma once

#include <toolkit/platform.h>
#include <toolkit/qt/app_identity.h>

#include <memory>
#include <span>

namespace toolkit::qt {

// The toolkit on Qt 6 Widgets. The program's entry point holds one for the whole run, created
// before the application object and destroyed after it (controls and timers keep pointers into
// it). Everything Qt stays behind this header, so the entry point needs no Qt.
//
// Before Qt starts it prefers the X11 platform when an X display is present, and it turns off
// high-DPI scaling for the process: the program's window and its picture are laid out in
// device pixels. While the main form runs, SIGTERM, SIGINT and SIGHUP close it as the user
// would, so the program's close handling runs.
class QtPlatform : public Platform {
public:
    // `argc` must stay alive as long as the platform (Qt keeps a reference to it). Qt reads its
    // own options from the arguments it is given. With no display to reach, the process ends
    // with one line on standard error and status 1.
    QtPlatform(int& argc, char** argv, const AppIdentity& identity = {});
    ~QtPlatform() override;

    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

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

    // The program's texts in each of its languages: compiled Qt translation catalogues
    // (lrelease's output), which must stay alive as long as the platform.
    struct Catalogues {
        std::span<const unsigned char> english;
        std::span<const unsigned char> traditionalChinese;
        std::span<const unsigned char> simplifiedChinese;
    };
    // Shows the program's texts, and Qt's own, in the user's language (userLanguage()); false
    // when its catalogue cannot be read.
    bool useUserLanguage(const Catalogues& catalogues);

private:
    DesktopShot takeDesktop() override;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace toolkit::qt
