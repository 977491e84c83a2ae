#include <toolkit/application.h>
#include <toolkit/form.h>
#include <toolkit/platform.h>

#include <utility>

namespace toolkit {

Application::Application(Platform& platform) : Component(*this), platform_(platform) {}

Application::~Application() {
    // Done here rather than left to the base destructor, so that the owned components go while the
    // application's own members still exist.
    destroyOwned();
}

void Application::Run() {
    if (terminated_ || mainForm_ == nullptr)
        return;
    platform_.run(*mainForm_);
}

void Application::ProcessMessages() {
    platform_.processMessages();
}

void Application::Terminate() {
    if (terminated_)
        return;
    // Set before the platform is told, so a nested call returns at once and a later Run does
    // nothing.
    terminated_ = true;
    platform_.terminate();
}

void Application::ShowMessage(const std::string& text, MessageKind kind) {
    // A message asked for while another is showing is dropped, not queued.
    if (messageBoxOpen_)
        return;
    messageBoxOpen_ = true;
    try {
        platform_.showMessage(text, kind);
    } catch (...) {
        // Without this reset a throwing box would suppress each later message.
        messageBoxOpen_ = false;
        throw;
    }
    messageBoxOpen_ = false;
}

void Application::ShowException(const std::exception& e) {
    platform_.showException(e.what());
}

void Application::ShowException(const std::string& text) {
    platform_.showException(text);
}

std::int64_t Application::Milliseconds() const {
    return platform_.milliseconds();
}

std::string Application::Translate(const std::string& source) const {
    return platform_.translate(source);
}

void Application::SetPaneSize(int width, int height) {
    platform_.setPaneSize(width, height);
}

const Canvas& Application::Desktop() {
    return platform_.desktop();
}

void Application::ReleaseDesktop() {
    platform_.releaseDesktop();
}

const std::optional<DesktopFailure>& Application::MissingDesktop() const {
    return platform_.desktopFailure();
}

std::optional<std::string> Application::Remembered(const std::string& name) const {
    return platform_.remembered(name);
}

bool Application::Remember(const std::string& name, const std::string& value) {
    return platform_.remember(name, value);
}

void Application::DrawText(Canvas& canvas, int x, int y, const std::string& text, const Font& font,
                           int maxWidth) {
    platform_.drawText(canvas, x, y, text, font, maxWidth);
}

} // namespace toolkit
