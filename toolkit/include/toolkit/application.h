#pragma once

#include <toolkit/component.h>
#include <toolkit/failures.h>
#include <toolkit/font.h>
#include <toolkit/types.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace toolkit {

class Canvas;
class Form;
class Platform;

// The application object: root owner of every component, home of the message loop.
class Application : public Component {
public:
    explicit Application(Platform& platform);
    ~Application() override;

    Platform& Backend() const { return platform_; }

    // Creates a form owned by the application; the first form created is the main one.
    template <class T, class... Args> T* CreateForm(Args&&... args) {
        T* form = Create<T>(std::forward<Args>(args)...);
        if (mainForm_ == nullptr)
            mainForm_ = form;
        return form;
    }
    Form* MainForm() const { return mainForm_; }

    // Runs the message loop until Terminate(); returns at once after Terminate().
    void Run();
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // A modal box with a fixed text. While one of the program's boxes is open a second one is
    // dropped, so a failure that repeats on every tick does not pile boxes on one another.
    void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Information);
    bool MessageBoxOpen() const { return messageBoxOpen_; }

    void ShowException(const std::exception& e);
    // The same box, in the program's own words for the exception.
    void ShowException(const std::string& text);

    // Milliseconds on the clock the timers tick by: to measure how long something has lasted.
    std::int64_t Milliseconds() const;

    // `source`, one of the program's own texts, in the user's language.
    std::string Translate(const std::string& source) const;

    // The pane the program draws from the desktop's top-left corner: the desktop's picture is
    // exactly this much. To be set before the picture is asked for or a form shown.
    void SetPaneSize(int width, int height);
    // The picture of the desktop, to block-copy from.
    const Canvas& Desktop();
    // Once the picture is copied: lets the backend free it. Desktop() must not be called again.
    void ReleaseDesktop();
    // What the picture of the desktop lacks and why (Platform's desktopFailure).
    const std::optional<DesktopFailure>& MissingDesktop() const;
    // A value kept from the last run, and keeping one for the next (Platform's remembered and
    // remember).
    std::optional<std::string> Remembered(const std::string& name) const;
    bool Remember(const std::string& name, const std::string& value);
    // Words drawn into a picture (Platform's drawText).
    void DrawText(Canvas& canvas, int x, int y, const std::string& text, const Font& font,
                  int maxWidth);

private:
    Platform& platform_;
    Form* mainForm_ = nullptr;
    bool terminated_ = false;
    bool messageBoxOpen_ = false;
};

} // namespace toolkit
