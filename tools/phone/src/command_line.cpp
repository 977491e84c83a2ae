#include <deskcar/version.h>
#include <phone_tool/command_line.h>
#include <phone_tool/pty_publisher.h>

#include <QCommandLineParser>

namespace phone_tool {

namespace {

CommandLine usage(std::string text) {
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.text = std::move(text);
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser options;
    options.setApplicationDescription(
        "A virtual phone for deskcar: answers AT commands and reports its keys on a "
        "pseudo-terminal published as a COM port.");
    // Not addHelpOption(): it also offers --help-all, Qt's own options, which the phone does
    // not take.
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    // Single-dash words are one option, as Qt's own are written: "-stylesheet" is refused by
    // that name, not as a row of letters.
    options.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    QCommandLineOption port("port", "The port to publish, COM1 to COM15 (default COM1).", "COMn",
                            "COM1");
    QCommandLineOption burst("burst", "Write each report whole instead of at 9600 baud.");
    QCommandLineOption script("script",
                              "Run FILE (- for standard input) without a window instead of "
                              "showing the phone.",
                              "FILE");
    QCommandLineOption web("web", "Also serve the keypad as a page on the local network, for a "
                                  "smartphone: scan the QR code that the window or the terminal "
                                  "shows.");
    QCommandLineOption listen("listen",
                              "Serve the page on ADDR:PORT (an IPv6 address in brackets) instead "
                              "of the default route's interface and a free port.",
                              "ADDR:PORT");
    QCommandLineOption printAddress(
        "print-address", "Write the page's address, secret included, to file descriptor FD.", "FD");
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
