#include <toolkit/application.h>
#include <toolkit/button.h>
#include <toolkit/core_guard.h>
#include <toolkit/edit.h>
#include <toolkit/form.h>
#include <toolkit/image.h>
#include <toolkit/label.h>
#include <toolkit/panel.h>
#include <toolkit/platform.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace toolkit;

namespace {

// A backend reduced to its desktop: it counts the pictures it takes, and takes one before it
// shows a window, as every desktop backend must.
class PictureCountingPlatform : public Platform {
public:
    int taken = 0;

    void timerChanged(Timer&) override {}
    void timerDestroyed(Timer&) override {}
    void processMessages() override {}
    void run(Form&) override { takeDesktopUnlessTaken(); }
    void terminate() override {}
    void showMessage(const std::string&, MessageKind) override {}
    void showException(const std::string&) override {}
    void drawText(Canvas&, int, int, const std::string&, const Font&, int) override {}
    std::optional<std::string> remembered(const std::string&) override { return std::nullopt; }
    bool remember(const std::string&, const std::string&) override { return false; }
    ListenResult listenTcp(const ListenOn&, TcpServer::Events) override {
        return {nullptr, "no network here"};
    }

private:
    DesktopShot takeDesktop() override {
        ++taken;
        return {Canvas(paneWidth(), paneHeight()), std::nullopt};
    }
};

struct BackendSupport : ::testing::Test {
    PictureCountingPlatform platform;
    Application app{platform};
    Form* form = app.CreateForm<Form>();
};

TEST_F(BackendSupport, TheDesktopIsTakenOnceAndCoversThePane) {
    app.SetPaneSize(64, 48);
    const Canvas& first = app.Desktop();
    EXPECT_EQ(first.Width(), 64);
    EXPECT_EQ(first.Height(), 48);
    EXPECT_EQ(&app.Desktop(), &first);
    platform.run(*form);
    EXPECT_EQ(platform.taken, 1);
}

// Taken before the window shows, so the window is never in it, even when asked for later.
TEST_F(BackendSupport, TheDesktopIsTakenBeforeTheFirstWindowShows) {
    platform.run(*form);
    EXPECT_EQ(platform.taken, 1);
    app.Desktop();
    EXPECT_EQ(platform.taken, 1);
}

// A picture taken after the release could show the program's own window.
TEST_F(BackendSupport, TheDesktopOnceReleasedIsNeverTakenAgain) {
    app.Desktop();
    app.ReleaseDesktop();
    EXPECT_THROW(app.Desktop(), std::logic_error);
    platform.run(*form);
    EXPECT_EQ(platform.taken, 1);
}

struct NoPeer : ControlPeer {
    void controlChanged(Control&) override {}
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control&) override {}
};

TEST_F(BackendSupport, ControlsAreCreatedGraphicFirstThenWindowedEachInCreationOrder) {
    auto* panel = form->Create<Panel>(form);
    auto* label = form->Create<Label>(form);
    auto* button = form->Create<Button>(form);
    auto* image = form->Create<Image>(form);
    auto* edit = form->Create<Edit>(form);
    form->Create<Image>(panel);
    EXPECT_EQ(controlsToCreate(*form), (std::vector<Control*>{label, image, panel, button, edit}));

    // Those that have their peer already are left alone.
    NoPeer peer;
    label->SetPeer(&peer);
    button->SetPeer(&peer);
    EXPECT_EQ(controlsToCreate(*form), (std::vector<Control*>{image, panel, edit}));
    label->SetPeer(nullptr);
    button->SetPeer(nullptr);
}

// The form's key preview as a backend's dispatch runs it: behind the guard, which keeps an
// exception from the window system and lets the key go on.
TEST_F(BackendSupport, TheKeyPreviewRunsBehindTheGuard) {
    struct Case {
        const char* what;
        KeyEvent handler;
        bool goesOn;
        bool pending;
    };
    const Case cases[] = {
        {"leaves it", [](Object*, KeyCode&, ShiftState) {}, true, false},
        {"takes it", [](Object*, KeyCode& key, ShiftState) { key = 0; }, false, false},
        {"throws",
         [](Object*, KeyCode&, ShiftState) -> void { throw std::runtime_error("handler"); }, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int loopsEnded = 0;
        CoreGuard guard{[&] { ++loopsEnded; }};
        form->OnKeyDown = c.handler;
        EXPECT_EQ(keyGoesOn(*form, vkEscape, {}, false, guard), c.goesOn);
        EXPECT_EQ(guard.pending(), c.pending);
        EXPECT_EQ(loopsEnded, c.pending ? 1 : 0);
    }
}

} // namespace
