#include "app/unit1.h"

#include <serial/termios_ports.h>
#include <toolkit/application.h>
#include <toolkit/qt/qt_platform.h>

#include <exception>

int main(int argc, char** argv) {
    toolkit::qt::QtPlatform platform(argc, argv);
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
