#include "app/unit1.h"
#include "english_texts.h"

#include <serial/win32_ports.h>
#include <toolkit/application.h>
#include <toolkit/win32/win32_platform.h>

#include <exception>

int main() {
    toolkit::win32::Win32Platform platform;
    platform.useEnglishUnlessChinese(englishTexts());
    serial::Win32Ports ports;
    toolkit::Application application(platform);
    try {
        Form1 = application.CreateForm<TForm1>(ports);
        application.Run();
    } catch (const std::exception& e) {
        application.ShowException(e);
    }
    return 0;
}
