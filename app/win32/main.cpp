#include "app/english_texts.h"
#include "app/keypad_page.h"
#include "app/run_deskcar.h"

#include <serial/win32_ports.h>
#include <toolkit/win32/win32_platform.h>

int main() {
    toolkit::win32::Win32Platform platform;
    platform.useEnglishUnlessChinese(englishTexts());
    serial::Win32Ports ports;
    const auto page = assets::embedded::keypadPage();
    return runDeskcar(platform, ports, {page.begin(), page.end()});
}
