#include <toolkit/qt/gui_application.h>

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace toolkit::qt {

namespace {

// What Qt said while its application object started, held back until it is known whether
// the start failed for want of a display.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::vector<HeldMessage> heldMessages;
std::string startingProgram;
QtMessageHandler previousHandler = nullptr;

std::string whyNoDisplay() {
    const std::string x = qgetenv("DISPLAY").toStdString();
    const std::string wayland = qgetenv("WAYLAND_DISPLAY").toStdString();
    if (x.empty() && wayland.empty())
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    if (wayland.empty())
        return "the X display \"" + x + "\" does not answer";
    if (x.empty())
        return "the Wayland display \"" + wayland + "\" does not answer";
    return "neither the X display \"" + x + "\" nor the Wayland display \"" + wayland +
           "\" answers";
}

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // That no platform plugin could start means, for a program with windows, that there is
    // no display to reach. Qt would abort after the message.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s: no desktop to run on: %s\n", startingProgram.c_str(),
                     whyNoDisplay().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Any other fatal message is said at once: Qt aborts as soon as it has been handled.
    if (type == QtFatalMsg) {
        previousHandler(type, context, text);
        return;
    }
    heldMessages.push_back({type, QByteArray(context.category), text});
}

std::string programName(const AppIdentity& identity, char** argv) {
    if (!identity.name.empty())
        return identity.name;
    const std::string path = argv != nullptr && argv[0] != nullptr ? argv[0] : "";
    return path.substr(path.rfind('/') + 1);
}

} // namespace

std::unique_ptr<QApplication> startGuiApplication(int& argc, char** argv,
                                                  const AppIdentity& identity) {
    // On X11 the window class's first part, the instance name, comes from RESOURCE_NAME when
    // it is set (a user's own setting wins) and from the program's file name otherwise.
    if (!identity.id.empty() && qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", QByteArray::fromStdString(identity.id));

    startingProgram = programName(identity, argv);
    heldMessages.clear();
    previousHandler = qInstallMessageHandler(holdOrEnd);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        previousHandler(message.type, context, message.text);
    }
    heldMessages.clear();

    if (!identity.id.empty()) {
        // The class's second part, and the Wayland application id. Not the display name: Qt
        // would add it to every window's caption.
        QCoreApplication::setApplicationName(QString::fromStdString(identity.id));
        QGuiApplication::setDesktopFileName(QString::fromStdString(identity.id));
    }
    return app;
}

} // namespace toolkit::qt
