#pragma once

#include <phone_web/web_server.h>

#include <QLabel>
#include <QString>
#include <QWidget>

namespace phone_web {

// What the view asks of its reader: to scan the code on the network, or, for a page that only
// this computer can reach, to open the address here.
QString addressTitle(const QString& address);
// What the view says of the keypad: whether a smartphone holds it (`held`), held it and let
// go (`heldBefore`), or has not come yet, and what was refused, one line each.
QString keypadState(bool held, bool heldBefore, const KeypadServer::Status& counts);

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
