/*
 * Builds the Win32 platform and serial ports, hands them to runDeskcar and exits with its result.
 */
#include "app/chinese_texts.h"
#include "app/english_texts.h"
#include "app/run_deskcar.h"

#include <serial/win32_ports.h>
#include <toolkit/win32/win32_platform.h>

#include <phone_web/keypad_page.h>

int main() {
    toolkit::win32::Win32Platform platform;
    platform.useUserLanguage(englishTexts(), traditionalTexts(), simplifiedTexts());
    serial::Win32Ports ports;
    // Both objects are locals of main, so they outlive this call; ports is destroyed before
    // platform.
    return runDeskcar(platform, ports, phone_web::keypadPage());
}
