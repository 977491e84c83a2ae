// deskcar-phone: a virtual phone on a pseudo-terminal published as a COM port, driven from
// its window or by a script. See README.md.
#include <serial/port_map.h>
#include <toolkit/qt/gui_application.h>
#include <toolkit/qt/languages.h>

#include <deskcar/version.h>
#include <phone_tool/command_line.h>
#include <phone_tool/deskcar_window.h>
#include <phone_tool/json_log.h>
#include <phone_tool/phone_texts.h>
#include <phone_tool/phone_window.h>
#include <phone_tool/pty_publisher.h>
#include <phone_tool/quit_signals.h>
#include <phone_tool/script_parser.h>
#include <phone_tool/script_session.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/web_face.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace phone_tool;

// 1 is a failed script, reported by the script session.
enum ExitCode { Success = 0, Usage = 2, PortUnavailable = 3 };

// The phone's texts and Qt's own in the user's language, in the running application.
void useUserLanguage() {
    using toolkit::qt::Language;
    const Language language = toolkit::qt::userLanguage();
    if (language == Language::TraditionalChinese)
        toolkit::qt::useCatalogue(language, assets::embedded::phoneTraditionalCatalogue());
    else if (language == Language::SimplifiedChinese)
        toolkit::qt::useCatalogue(language, assets::embedded::phoneSimplifiedCatalogue());
}

bool readScript(const std::string& name, std::string& text) {
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return !std::cin.bad();
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), {});
    return !file.bad();
}

} // namespace

int main(int argc, char** argv) {
    // A log reader that goes away must not take the phone down before it removes its port.
    std::signal(SIGPIPE, SIG_IGN);

    // Read before Qt starts: the window needs a display and a script must run without one,
    // so the options decide which application to make.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CommandLine options = CommandLine::parse(arguments);
    switch (options.action) {
    case CommandLine::Action::Help: {
        // Read again in the user's language, which needs an application, but no display. The
        // help names the program as the application's first argument.
        char name[] = "deskcar-phone";
        char* helpArgv[] = {name, nullptr};
        int helpArgc = 1;
        QCoreApplication helpApp(helpArgc, helpArgv);
        useUserLanguage();
        std::cout << CommandLine::parse(arguments).text;
        return Success;
    }
    case CommandLine::Action::Version:
        std::cout << options.text;
        return Success;
    case CommandLine::Action::Usage:
        std::cerr << "deskcar-phone: " << options.text << '\n';
        return Usage;
    case CommandLine::Action::Run:
        break;
    }
    const std::string& portName = options.port;
    const phone_web::WebFace::Options& webOptions = options.webOptions;

    // Qt gets the program's name only: the options above are the whole command line.
    int qtArgc = 1;
    const bool scripted = options.script.has_value();
    // The web face also runs where there is no display: its address goes to the terminal.
    const bool windowless = scripted || (options.web && qEnvironmentVariableIsEmpty("DISPLAY") &&
                                         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    std::unique_ptr<QCoreApplication> app;
    if (windowless) {
        app = std::make_unique<QCoreApplication>(qtArgc, argv);
    } else {
        app =
            toolkit::qt::startGuiApplication(qtArgc, argv, {deskcar::PhoneAppId, "deskcar-phone"});
    }
    useUserLanguage();

    std::vector<ScriptStep> steps;
    if (scripted) {
        std::string text;
        const std::string& scriptName = *options.script;
        if (!readScript(scriptName, text)) {
            std::cerr << "deskcar-phone: cannot read the script " << scriptName << '\n';
            return Usage;
        }
        ScriptParser::Result parsed = ScriptParser::parse(text);
        if (!parsed.ok()) {
            std::cerr << "deskcar-phone: " << scriptName << ": " << parsed.error << '\n';
            return Usage;
        }
        steps = std::move(parsed.steps);
    }

    std::unique_ptr<PtyPublisher> publisher;
    std::string error;
    try {
        publisher = PtyPublisher::publish(serial::runtimePortsDirectory(true), portName, error);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    if (!publisher) {
        std::cerr << "deskcar-phone: " << error << '\n';
        return PortUnavailable;
    }

    JsonLog log(std::cout);
    log.write("started", {{"port", portName},
                          {"link", publisher->linkPath().string()},
                          {"device", publisher->devicePath()},
                          {"output", options.burst ? "burst" : "paced"},
                          {"pid", static_cast<std::int64_t>(QCoreApplication::applicationPid())}});

    QuitSignals quitSignals({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&quitSignals, &QuitSignals::received, [&log](int number) {
        log.write("signal", {{"signal", number}});
        QCoreApplication::exit(Success);
    });

    VirtualPhone phone(publisher->masterFd(), options.burst, log);
    // A program killed while it held the port must not keep the next one out of it.
    QObject::connect(&phone, &VirtualPhone::disconnected, [&publisher, &log] {
        std::string failure;
        switch (publisher->releaseStaleHold(failure)) {
        case PtyPublisher::Recovery::NotNeeded:
            break;
        case PtyPublisher::Recovery::Cleared:
            log.write("released", {{"device", publisher->devicePath()}});
            break;
        case PtyPublisher::Recovery::Renewed:
            log.write("renewed", {{"device", publisher->devicePath()}});
            break;
        case PtyPublisher::Recovery::Failed:
            log.write("stuck", {{"error", failure}});
            std::cerr << "deskcar-phone: " << failure << '\n';
            break;
        }
    });
    std::unique_ptr<phone_web::WebFace> webFace;
    if (options.web) {
        webFace = phone_web::WebFace::start(phone, portName, log, webOptions, error);
        if (!webFace) {
            std::cerr << "deskcar-phone: " << error << '\n';
            return PortUnavailable;
        }
    }
    std::unique_ptr<ScriptSession> session;
    std::unique_ptr<PhoneWindow> window;
    if (scripted) {
        session = std::make_unique<ScriptSession>(phone, std::move(steps), log);
        QObject::connect(session.get(), &ScriptSession::finished,
                         [](int code) { QCoreApplication::exit(code); });
        session->start();
    } else if (!windowless) {
        window = std::make_unique<PhoneWindow>(phone, QString::fromStdString(portName));
        if (webFace) {
            window->addPanel(webFace->makeView());
        }
        window->placeBesideDeskcar();
        window->show();
        // deskcar may still be starting: look for its window for a while.
        if (!stayAboveDeskcar(*window)) {
            auto* search = new QTimer(window.get());
            search->setInterval(500);
            QObject::connect(search, &QTimer::timeout, [search, &window, tries = 0]() mutable {
                if (stayAboveDeskcar(*window) || ++tries == 60)
                    search->stop();
            });
            search->start();
        }
    }

    if (webFace && !window) {
        webFace->showOnTerminal();
    }

    const int code = QCoreApplication::exec();
    if (webFace) {
        // No page may go on holding a key once the phone has stopped.
        webFace->server().close();
    }
    log.write("stopped", {{"exit_code", code}});
    return code;
}
