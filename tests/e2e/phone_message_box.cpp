// Shows one message box as deskcar shows its errors, with the text given, and waits for it to
// be closed: a reference picture of what deskcar's box must look like with that text. It picks
// its language, and with it the fonts of its box, as deskcar does.
//
//   phone_message_box TEXT
#include "app/chinese_catalogues.h"
#include "app/english_catalogue.h"

#include <toolkit/application.h>
#include <toolkit/qt/qt_platform.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    toolkit::qt::QtPlatform platform(argc, argv);
    if (argc != 2)
        return 3;
    // The box's title is the program's name, and a long title would widen the box.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("deskcar"));
    if (!platform.useUserLanguage({assets::embedded::englishCatalogue(),
                                   assets::embedded::traditionalCatalogue(),
                                   assets::embedded::simplifiedCatalogue()}))
        return 4;
    toolkit::Application application(platform);
    application.ShowMessage(argv[1], toolkit::MessageKind::Error);
    return 0;
}
