#include "app/english_catalogue.h"
#include "app/unit1.h"

#include <serial/termios_ports.h>
#include <toolkit/application.h>
#include <toolkit/qt/qt_platform.h>

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    toolkit::qt::QtPlatform platform(argc, argv);
    const auto english = assets::embedded::englishCatalogue();
    if (!platform.useEnglishUnlessChinese(english.data(), english.size()))
        std::cerr << "deskcar: the English texts are damaged; the Chinese ones are shown\n";
    serial::TermiosPorts ports;
    toolkit::Application application(platform);
    try {
        Form1 = application.CreateForm<TForm1>(ports);
        application.Run();
    } catch (const std::exception& e) {
        application.ShowException(e);
    }
    return 0;
}
