#include "control_widgets.h"
#include "conversions.h"
#include "core_guard.h"
#include "desktop_snapshot.h"
#include "form_window.h"
#include "timer_binding.h"

#include <toolkit/form.h>
#include <toolkit/qt/qt_platform.h>
#include <toolkit/timer.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace toolkit::qt {

namespace {

// The pane the program draws covers 1280x1024 pixels; a stand-in desktop is never smaller.
constexpr int paneWidth = 1280;
constexpr int paneHeight = 1024;

bool platformChosen(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

// Runs before Qt starts, while the environment still decides how it starts.
int& prepareEnvironment(int& argc, char** argv) {
    // Without any display Qt can only abort; say plainly what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !platformChosen(argc, argv)) {
        std::fprintf(stderr,
                     "%s: no desktop to run on: neither DISPLAY nor WAYLAND_DISPLAY is set\n",
                     argc > 0 ? argv[0] : "deskcar");
        std::exit(1);
    }
    // Where an X display is at hand, use it even in a Wayland session: only X11 lets the
    // program read the desktop and place its window at the top-left corner. Should it not
    // answer, Wayland will still do, without the snapshot.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !platformChosen(argc, argv))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    // The window, its picture and every control are laid out in device pixels; scaling
    // would blur the picture and push the pane off its pixel grid.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    return argc;
}

} // namespace

struct QtPlatform::Impl {
    Impl(int& argc, char** argv) : app(prepareEnvironment(argc, argv), argv) {
        // Only the program ends its loop (terminate): not the last window that closes, which
        // may be a message box shown before the main window.
        QApplication::setQuitOnLastWindowClosed(false);
        // The window was designed in the classic Windows look, whose metrics its small
        // controls assume; this style also drops a combo box's list below the box, eight rows
        // of the item height the design gives, where others lay a menu over it.
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
            QApplication::setStyle(classic);
        // Message boxes keep the desktop's font, but draw the program's Chinese messages in
        // their traditional forms.
        QApplication::setFont(withChineseFallback(QApplication::font()));
    }

    ~Impl() {
        for (const QPointer<FormWindow>& window : windows)
            delete window.data();
        // Widgets and timers whose controls went away were left for deletion by the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void takeSnapshot() {
        if (desktop || desktopReleased)
            return;
        DesktopSnapshot snapshot = takeDesktopSnapshot(QSize(paneWidth, paneHeight));
        if (snapshot.picture) {
            desktop = std::move(snapshot.picture);
            return;
        }
        // The user may have started the program from a menu and never see standard error:
        // the stand-in picture says it too.
        const std::string notice = noSnapshotNotice(snapshot);
        std::cerr << QCoreApplication::applicationName().toStdString() << ": " << notice;
        if (!snapshot.detail.empty())
            std::cerr << " (" << snapshot.detail << ")";
        std::cerr << '\n';
        desktop = plainDesktop(QSize(paneWidth, paneHeight), notice);
    }

    FormWindow& windowFor(Form& form) {
        if (auto* existing = dynamic_cast<FormWindow*>(form.Peer()))
            return *existing;
        auto* window = new FormWindow(form, guard);
        createControlWidgets(form, *window, guard);
        windows.emplace_back(window);
        return *window;
    }

    void warnIfScaled(const QWidget& window) {
        if (window.devicePixelRatioF() != 1.0)
            std::cerr << QCoreApplication::applicationName().toStdString()
                      << ": the display scales windows by " << window.devicePixelRatioF()
                      << "; the picture will not be pixel for pixel\n";
    }

    QApplication app;
    CoreGuard guard;
    std::optional<Canvas> desktop;
    bool desktopReleased = false;
    std::vector<QPointer<FormWindow>> windows;
    bool terminated = false;
};

QtPlatform::QtPlatform(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}

QtPlatform::~QtPlatform() = default;

void QtPlatform::timerChanged(Timer& timer) {
    auto* binding = static_cast<TimerBinding*>(timer.backendData);
    if (binding == nullptr) {
        binding = new TimerBinding(timer, impl_->guard);
        timer.backendData = binding;
    }
    binding->sync();
}

void QtPlatform::timerDestroyed(Timer& timer) {
    if (auto* binding = static_cast<TimerBinding*>(timer.backendData))
        binding->release();
    timer.backendData = nullptr;
}

void QtPlatform::processMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    impl_->guard.rethrowPending();
}

void QtPlatform::run(Form& mainForm) {
    // The snapshot must not show the program's own window.
    impl_->takeSnapshot();
    FormWindow& window = impl_->windowFor(mainForm);
    mainForm.SetVisible(true);
    window.controlChanged(mainForm);
    impl_->warnIfScaled(window);
    if (!impl_->terminated)
        QApplication::exec();
    // A terminate ends the run it comes in, or the next one if it comes before.
    impl_->terminated = false;
    impl_->guard.rethrowPending();
}

void QtPlatform::terminate() {
    impl_->terminated = true;
    // exit(), not quit(): quit() first asks every window to close, and a window may refuse;
    // the program's own close handling has already run by the time it terminates.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void QtPlatform::showMessage(const std::string& text) {
    impl_->takeSnapshot();
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), toQString(text),
                    QMessageBox::Ok);
    box.exec();
    impl_->guard.rethrowPending();
}

void QtPlatform::showException(const std::string& text) {
    // The exception has ended the program's run: none of its handlers runs again, so no timer
    // tick can fail anew behind the box.
    impl_->guard.stop();
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    toQString(text), QMessageBox::Ok);
    box.exec();
}

const Canvas& QtPlatform::desktop() {
    if (impl_->desktopReleased)
        throw std::logic_error("the desktop's picture was asked for after it was released");
    impl_->takeSnapshot();
    return *impl_->desktop;
}

void QtPlatform::releaseDesktop() {
    impl_->desktop.reset();
    impl_->desktopReleased = true;
}

} // namespace toolkit::qt
