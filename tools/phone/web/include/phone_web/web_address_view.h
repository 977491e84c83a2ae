#pragma once

#include <phone_web/web_server.h>

#include <QLabel>
#include <QString>
#include <QWidget>

namespace phone_web {

// Beside the phone in its window: the QR code of the keypad page's address, the address as
// text, and whether a smartphone holds the keypad, or held it and let go.
class WebAddressView : public QWidget {
    Q_OBJECT
public:
    WebAddressView(WebServer& server, const QString& address, QWidget* parent = nullptr);

private:
    void refresh();

    WebServer& server_;
    QLabel* state_ = nullptr;
    bool hadController_ = false;
};

} // namespace phone_web
