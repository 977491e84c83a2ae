#pragma once

#include <serial/serial_device.h>
#include <toolkit/platform.h>

#include <phone_web/keypad_page.h>

// The program on a ready backend: creates the main window with the system's serial ports and
// the phone inside deskcar that smartphones drive through `keypadPage`, runs until the user
// quits, and shows the exception that escapes, if any, before the program ends. The entry
// point's exit status.
int runDeskcar(toolkit::Platform& platform, serial::SerialPorts& systemPorts,
               const phone_web::KeypadPage& keypadPage);
