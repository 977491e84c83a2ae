/*
 * Starts the program: reads the command line, sets up Qt and its language, builds the serial ports
 * and hands them with the keypad page to runDeskcar, whose result is the exit code. The command
 * line is answered before Qt exists, so a call that only prints needs no display.
 */
#include "app/chinese_catalogues.h"
#include "app/chinese_texts.h"
#include "app/english_catalogue.h"
#include "app/english_texts.h"
#include "app/run_deskcar.h"
#include "command_line.h"

#include <serial/bluez_ports.h>
#include <serial/termios_ports.h>
#include <toolkit/qt/languages.h>
#include <toolkit/qt/qt_platform.h>

#include <deskcar/version.h>
#include <phone_web/keypad_page.h>

#include <cstdio>
#include <map>

namespace {

// The command line's texts in the user's language, before Qt starts.
Translate commandLineTranslation() {
    using toolkit::qt::Language;
    const Language language = toolkit::qt::userLanguage();
    // A language other than English and Traditional Chinese gets the simplified table.
    const auto table = language == Language::English              ? englishTexts()
                       : language == Language::TraditionalChinese ? traditionalTexts()
                                                                  : simplifiedTexts();
    // The closure owns its copy of the table; a text missing from it comes back unchanged.
    return [texts = std::map<std::string, std::string>(table.begin(), table.end())](
               const std::string& source) {
        const auto found = texts.find(source);
        return found == texts.end() ? source : found->second;
    };
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = readCommandLine(argc, argv, commandLineTranslation());
    if (!commandLine.run) {
        std::fputs(commandLine.out.c_str(), stdout);
        std::fputs(commandLine.err.c_str(), stderr);
        return commandLine.exitCode;
    }
    // Qt gets the program's name only: its own options (a style sheet, a platform, a
    // display) are no part of deskcar's command line.
    int qtArgc = 1;
    toolkit::qt::QtPlatform platform(qtArgc, argv, {deskcar::AppId, "deskcar"});
    // Damaged texts do not stop the program; it only reports them and goes on.
    if (!platform.useUserLanguage({assets::embedded::englishCatalogue(),
                                   assets::embedded::traditionalCatalogue(),
                                   assets::embedded::simplifiedCatalogue()}))
        std::fputs("deskcar: the texts of your language are damaged; the program's own Chinese "
                   "ones are shown\n",
                   stderr);
    serial::TermiosPorts wired;
    // Built on wired, which is declared first and so destroyed last.
    serial::BluezPorts ports(wired);
    return runDeskcar(platform, ports, phone_web::keypadPage());
}
