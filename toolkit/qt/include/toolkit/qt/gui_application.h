#pragma once

#include <toolkit/qt/app_identity.h>

#include <QApplication>
#include <memory>

namespace toolkit::qt {

// Makes the application object of a program with windows and gives it `identity`.
//
// Should Qt reach no display (none is set, or the one set does not answer), the process ends
// there with status 1 and one line on standard error that says so, where Qt would print a page
// that advises reinstalling and abort. Qt's other start-up messages are passed on as usual.
//
// `argc` must outlive the application object, which keeps a reference to it.
std::unique_ptr<QApplication> startGuiApplication(int& argc, char** argv,
                                                  const AppIdentity& identity);

} // namespace toolkit::qt
