/*
 * Creates the form and runs the application, which is declared outside the try so that the
 * handlers can still show an exception; the result is 0 even then.
 */
#include "app/run_deskcar.h"

#include "app/toolkit_texts.h"
#include "app/unit1.h"

#include <toolkit/application.h>

#include <exception>

int runDeskcar(toolkit::Platform& platform, serial::SerialPorts& ports) {
    toolkit::Application application(platform);
    try {
        Form1 = application.CreateForm<TForm1>(ports);
        application.Run();
    } catch (const toolkit::WindowSystemRefusal& refusal) {
        application.ShowException(texts::windowSystemRefusal(application, refusal));
    } catch (const std::exception& e) {
        application.ShowException(e);
    }
    return 0;
}
