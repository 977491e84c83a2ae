#include "combo_box_peer.h"
#include "control_widgets.h"
#include "conversions.h"
#include "desktop_snapshot.h"
#include "form_window.h"
#include "held_keys.h"
#include "kept_values.h"
#include "network_module.h"
#include "signal_closer.h"
#include "timer_binding.h"
#include "user_language.h"

#include <toolkit/core_guard.h>
#include <toolkit/form.h>
#include <toolkit/qt/gui_application.h>
#include <toolkit/qt/qt_platform.h>
#include <toolkit/timer.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <cstdio>
#include <vector>

namespace toolkit::qt {

namespace {

// A box's button is pressed by a key's own press, never by the keyboard repeating a key held
// down: Enter held after closing one box would close the next as soon as it shows.
class RepeatedKeysIgnored : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::KeyPress &&
               HeldKeys::repeats(*static_cast<QKeyEvent*>(event));
    }
};

// The application's font, set to another while this lives.
class LentApplicationFont {
public:
    explicit LentApplicationFont(const QFont& font) { QApplication::setFont(font); }
    ~LentApplicationFont() { QApplication::setFont(kept_); }
    LentApplicationFont(const LentApplicationFont&) = delete;
    LentApplicationFont& operator=(const LentApplicationFont&) = delete;

private:
    const QFont kept_ = QApplication::font();
};

// Ends every running event loop as the program's exception is caught. exit() rather than
// quit(): quit() would first ask every window to close, which runs the program's close handler
// as if the user had closed the window. With no loop running there is nothing to end.
void endLoops() {
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(1);
}

// Runs before Qt starts, while the environment still decides how it starts.
int& prepareEnvironment(int& argc) {
    // Where an X display is at hand, use it even in a Wayland session: only X11 lets the
    // program read the desktop and place its window at the top-left corner. Should it not
    // answer, the session's Wayland display will still do, without the snapshot.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM",
                qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "xcb;wayland");
    // The window, its picture and every control are laid out in device pixels; scaling
    // would blur the picture and push the pane off its pixel grid.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    return argc;
}

} // namespace

struct QtPlatform::Impl {
    Impl(int& argc, char** argv, const AppIdentity& identity)
        : app(startGuiApplication(prepareEnvironment(argc), argv, identity)),
          givenName(QString::fromStdString(identity.name)) {
        // Only the program ends its loop (terminate): not the last window that closes, which
        // may be a message box shown before the main window.
        QApplication::setQuitOnLastWindowClosed(false);
        // The window was designed in the classic Windows look, whose metrics its small
        // controls assume; this style also drops a combo box's list below the box, eight rows
        // of the item height the design gives, where others lay a menu over it.
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
            QApplication::setStyle(withDesignSizedComboBoxes(classic));
        // Message boxes keep the desktop's font, but draw the program's Chinese messages in
        // their traditional forms (until the English texts take their place).
        QApplication::setFont(withChineseFallback(desktopFont));
    }

    ~Impl() {
        for (const QPointer<FormWindow>& window : windows)
            delete window.data();
        // Widgets and timers whose controls went away were left for deletion by the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FormWindow& windowFor(Form& form) {
        if (auto* existing = dynamic_cast<FormWindow*>(form.Peer()))
            return *existing;
        auto* window = new FormWindow(form, guard);
        {
            // A line edit (an edit's, an editable combo box's) lays its text out in the
            // application's font before it takes its own: lent the form's, that font is not
            // loaded, a face and its fallbacks, only to be dropped. Given back however the
            // making ends: message boxes keep the desktop's font.
            const LentApplicationFont lent(toQFont(form.Font()));
            createControlWidgets(form, *window, guard);
        }
        windows.emplace_back(window);
        return *window;
    }

    void warnIfScaled(const QWidget& window) {
        if (window.devicePixelRatioF() != 1.0)
            std::fprintf(stderr,
                         "%s: the display scales windows by %g; the picture will not be pixel "
                         "for pixel\n",
                         name().toStdString().c_str(), window.devicePixelRatioF());
    }

    // Message boxes' title, and the program's name on standard error.
    QString name() const {
        return givenName.isEmpty() ? QGuiApplication::applicationDisplayName() : givenName;
    }

    std::unique_ptr<QApplication> app;
    QString givenName;
    const QFont desktopFont = QApplication::font();
    CoreGuard guard{endLoops};
    HeldKeys heldKeys;
    std::vector<QPointer<FormWindow>> windows;
    bool terminated = false;
};

QtPlatform::QtPlatform(int& argc, char** argv, const AppIdentity& identity)
    : impl_(std::make_unique<Impl>(argc, argv, identity)) {}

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
    takeDesktopUnlessTaken();
    FormWindow& window = impl_->windowFor(mainForm);
    mainForm.SetVisible(true);
    window.controlChanged(mainForm);
    impl_->warnIfScaled(window);
    // Asked to end from outside (a kill, Ctrl-C, the terminal closing): close the main form
    // as the user would, so that its close handling runs.
    const SignalCloser closer([this, &mainForm] { impl_->guard.call([&] { mainForm.Close(); }); });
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

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void QtPlatform::showMessage(const std::string& text, MessageKind kind) {
    takeDesktopUnlessTaken();
    QMessageBox box(iconOf(kind), impl_->name(), toQString(text), QMessageBox::Ok);
    RepeatedKeysIgnored repeats;
    // On the application: a key goes first to the box's focused button, then to the box.
    qApp->installEventFilter(&repeats);
    box.exec();
    qApp->removeEventFilter(&repeats);
    impl_->guard.rethrowPending();
}

void QtPlatform::showException(const std::string& text) {
    // The exception has ended the program's run: none of its handlers runs again, so no timer
    // tick can fail anew behind the box.
    impl_->guard.stop();
    QMessageBox box(QMessageBox::Critical, impl_->name(), toQString(text), QMessageBox::Ok);
    box.exec();
}

Platform::DesktopShot QtPlatform::takeDesktop() {
    DesktopSnapshot snapshot = takeDesktopSnapshot(QSize(paneWidth(), paneHeight()));
    if (!snapshot.picture)
        return {Canvas(paneWidth(), paneHeight()), std::move(snapshot.failure)};
    if (snapshot.failure.kind == DesktopFailure::Kind::NotOnAnyMonitor)
        return {std::move(*snapshot.picture), std::move(snapshot.failure)};
    return {std::move(*snapshot.picture), std::nullopt};
}

void QtPlatform::drawText(Canvas& canvas, int x, int y, const std::string& text, const Font& font,
                          int maxWidth) {
    const QFont qfont = toQFont(font);
    const QFontMetrics metrics(qfont);
    const QString line = metrics.elidedText(toQString(text), Qt::ElideRight, maxWidth);
    // Through a picture of just the area the words cover, drawn over what lies there.
    const QRect area = QRect(x, y, metrics.horizontalAdvance(line) + 2, metrics.height() + 2)
                           .intersected(QRect(0, 0, canvas.Width(), canvas.Height()));
    if (area.isEmpty())
        return;
    QImage picture(area.size(), QImage::Format_RGB32);
    for (int row = 0; row < area.height(); ++row) {
        auto* to = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int column = 0; column < area.width(); ++column) {
            const Color c = canvas.Pixel(area.x() + column, area.y() + row);
            to[column] = qRgb(redOf(c), greenOf(c), blueOf(c));
        }
    }
    QPainter painter(&picture);
    painter.setFont(qfont);
    painter.setPen(QColor(redOf(font.Color), greenOf(font.Color), blueOf(font.Color)));
    painter.drawText(x - area.x(), y - area.y() + metrics.ascent(), line);
    painter.end();
    for (int row = 0; row < area.height(); ++row) {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
        Color* to = canvas.ScanLineToWrite(area.y() + row) + area.x();
        for (int column = 0; column < area.width(); ++column)
            to[column] = rgb(qRed(from[column]), qGreen(from[column]), qBlue(from[column]));
    }
    canvas.MarkWritten(Rect::ofSize(area.x(), area.y(), area.width(), area.height()));
}

std::optional<std::string> QtPlatform::remembered(const std::string& name) {
    return readKeptValue(name);
}

bool QtPlatform::remember(const std::string& name, const std::string& value) {
    return writeKeptValue(name, value);
}

ListenResult QtPlatform::listenTcp(const ListenOn& where, TcpServer::Events events) {
    return qt::listenTcpThroughModule(where, guardedEvents(impl_->guard, std::move(events)));
}

std::string QtPlatform::translate(const std::string& source) {
    return QCoreApplication::translate(translationContext, source.c_str()).toStdString();
}

bool QtPlatform::useUserLanguage(const Catalogues& catalogues) {
    const Language language = userLanguage();
    const std::span<const unsigned char> catalogue =
        language == Language::English              ? catalogues.english
        : language == Language::TraditionalChinese ? catalogues.traditionalChinese
                                                   : catalogues.simplifiedChinese;
    const bool usable = useCatalogue(language, catalogue);
    if (!usable)
        return false;
    if (language == Language::English) {
        // With the English texts shown, neither the controls nor the message boxes name the
        // Chinese face: it is tens of megabytes, and a font that names it has it opened and
        // read as soon as a text is laid out in it.
        showChineseTexts(false);
        QApplication::setFont(impl_->desktopFont);
    } else if (language == Language::SimplifiedChinese) {
        drawChineseInSimplifiedForms();
        QApplication::setFont(withChineseFallback(impl_->desktopFont));
    }
    return true;
}

} // namespace toolkit::qt
