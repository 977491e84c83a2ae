/*
 * Wires the program together and runs it: the application, the port list and the keypad are built
 * first, then the main form and its keypad pane, then the message loop. One InsidePhone is shared
 * by the port list and the keypad.
 */
#include "app/run_deskcar.h"

#include "app/keypad_pane.h"
#include "app/toolkit_texts.h"
#include "app/unit1.h"

#include <toolkit/application.h>
#include <toolkit/crypto.h>

#include <smartphone/inside_phone.h>
#include <smartphone/smartphone_keypad.h>
#include <smartphone/smartphone_ports.h>

#include <exception>

int runDeskcar(toolkit::Platform& platform, serial::SerialPorts& systemPorts,
               const phone_web::KeypadPage& keypadPage) {
    toolkit::Application application(platform);
    // Any smartphone drives the phone inside deskcar through its keypad page: one entry more
    // in the selector, beside the system's ports.
    smartphone::InsidePhone phone;
    smartphone::SmartphonePorts ports(systemPorts, phone);
    smartphone::SmartphoneKeypad keypad(application, phone, keypadPage, toolkit::hmacSha256,
                                        toolkit::sha1, toolkit::randomBytes);
    // Creating the form is inside the try as well, so a refusal while the window is built is shown
    // to the user too.
    try {
        Form1 = application.CreateForm<TForm1>(ports);
        Form1->Create<KeypadPane>(*Form1, keypad);
        application.Run();
    } catch (const toolkit::WindowSystemRefusal& refusal) {
        application.ShowException(texts::windowSystemRefusal(application, refusal));
    } catch (const std::exception& e) {
        application.ShowException(e);
    }
    // Reached after a caught exception as well, so the result is 0 either way.
    return 0;
}
