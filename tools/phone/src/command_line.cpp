#include <deskcar/version.h>
#include <phone_tool/command_line.h>
#include <phone_tool/phone_texts.h>
#include <phone_tool/pty_publisher.h>

#include <QCommandLineParser>

namespace phone_tool {

namespace {

// Starts from a fresh CommandLine, so no half-read options travel with an error. The text has no
// program name or line end because main adds both; help and version texts are printed as they are.
CommandLine usage(std::string text) {
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.text = std::move(text);
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser options;
    using texts::tr;
    options.setApplicationDescription(tr(texts::About));
    // Not addHelpOption(): it also offers --help-all, Qt's own options, which the phone does
    // not take.
    const QCommandLineOption help({"h", "help"}, tr(texts::HelpOption));
    // Single-dash words are one option, as Qt's own are written: "-stylesheet" is refused by
    // that name, not as a row of letters.
    options.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption version({"v", "version"}, tr(texts::VersionOption));
    QCommandLineOption port("port", tr(texts::PortOption), "COMn", "COM1");
    QCommandLineOption burst("burst", tr(texts::BurstOption));
    QCommandLineOption script("script", tr(texts::ScriptOption), "FILE");
    QCommandLineOption web("web", tr(texts::WebOption));
    QCommandLineOption listen("listen", tr(texts::ListenOption), "ADDR:PORT");
    QCommandLineOption printAddress("print-address", tr(texts::PrintAddressOption), "FD");
    options.addOptions({help, version, port, burst, script, web, listen, printAddress});
    if (!options.parse(arguments)) {
        return usage(options.errorText().toStdString());
    }
    CommandLine line;
    if (options.isSet(help)) {
        line.action = Action::Help;
        line.text = options.helpText().replace("<executable_name>", "deskcar-phone").toStdString();
        return line;
    }
    if (options.isSet(version)) {
        line.action = Action::Version;
        line.text = std::string("deskcar-phone ") + deskcar::Version + '\n';
        return line;
    }

    line.port = options.value(port).toStdString();
    if (!PtyPublisher::isPortName(line.port)) {
        return usage("'" + line.port + "' is not a port name (COM1 to COM15)");
    }
    line.burst = options.isSet(burst);
    if (options.isSet(script)) {
        line.script = options.value(script).toStdString();
    }
    line.web = options.isSet(web);
    if ((options.isSet(listen) || options.isSet(printAddress)) && !line.web) {
        return usage("--listen and --print-address go with --web");
    }
    if (options.isSet(listen)) {
        line.webOptions.listen = phone_web::ListenAddress::parse(options.value(listen));
        if (!line.webOptions.listen) {
            // Appended, not prefixed: GCC 12 at -O3 warns wrongly of an overlapping copy
            // when a quote is put in front of a string.
            std::string refused = "'";
            refused += options.value(listen).toStdString();
            refused += "' is not ADDR:PORT";
            return usage(refused);
        }
    }
    if (options.isSet(printAddress)) {
        bool ok = false;
        line.webOptions.addressFd = options.value(printAddress).toInt(&ok);
        if (!ok || line.webOptions.addressFd < 0) {
            return usage("--print-address takes a file descriptor");
        }
        // The descriptor is closed once the address is written: a standard stream would be
        // handed to the next connection, which would then read the log.
        if (line.webOptions.addressFd <= 2) {
            return usage("--print-address takes a descriptor of its own (3 or more): 0, 1 and 2 "
                         "are the standard streams, and 1 carries the log");
        }
    }
    return line;
}

} // namespace phone_tool
