#include "app/english_catalogue.h"
#include "app/run_deskcar.h"
#include "command_line.h"

#include <serial/bluez_ports.h>
#include <serial/termios_ports.h>
#include <toolkit/qt/qt_platform.h>

#include <deskcar/version.h>
#include <phone_web/keypad_page.h>

#include <cstdio>

int main(int argc, char** argv) {
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (!commandLine.run) {
        std::fputs(commandLine.out.c_str(), stdout);
        std::fputs(commandLine.err.c_str(), stderr);
        return commandLine.exitCode;
    }
    // Qt gets the program's name only: its own options (a style sheet, a platform, a
    // display) are no part of deskcar's command line.
    int qtArgc = 1;
    toolkit::qt::QtPlatform platform(qtArgc, argv, {deskcar::AppId, "deskcar"});
    const auto english = assets::embedded::englishCatalogue();
    if (!platform.useEnglishUnlessChinese(english.data(), english.size()))
        std::fputs("deskcar: the English texts are damaged; the Chinese ones are shown\n", stderr);
    serial::TermiosPorts wired;
    serial::BluezPorts ports(wired);
    return runDeskcar(platform, ports, phone_web::keypadPage());
}
