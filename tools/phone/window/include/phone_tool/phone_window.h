#pragma once

#include <phone_tool/phone_key.h>
#include <phone_tool/virtual_phone.h>

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <map>

namespace phone_tool {

// The phone as a window: a screen that shows the port, the connection, the accessory-menu
// entry and the input dialog the other side sent, a navigation pad and a keypad. Keys go
// down and up with the mouse button or the keyboard key, so a held key stays held.
class PhoneWindow : public QWidget {
    Q_OBJECT
public:
    PhoneWindow(VirtualPhone& phone, const QString& portName, QWidget* parent = nullptr);
    // Puts `panel` beside the phone; the window takes it.
    void addPanel(QWidget* panel);

    // Moves the window where it covers nothing of deskcar's that the user needs at the start
    // (see phonePlacement). Call before the window is first shown.
    void placeBesideDeskcar();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A key can be held by the mouse and the keyboard at once; it is reported down when the
    // first lets go of nothing and up when the last lets go.
    enum Holder : unsigned { Mouse = 1, Keyboard = 2 };

    QPushButton* makeKey(PhoneKey key, const QString& face, const QString& letters,
                         const char* style);
    void hold(PhoneKey key, Holder holder);
    void letGo(PhoneKey key, Holder holder);
    void refresh();

    VirtualPhone& phone_;
    QString portName_;
    std::array<unsigned, std::size(allPhoneKeys)> holders_{};
    std::array<QPushButton*, std::size(allPhoneKeys)> buttons_{};
    // Keyboard releases wait this long for the press that follows a release made by the
    // keyboard's auto-repeat, which the X server sends as a release and a press.
    static constexpr int repeatWindowMs = 30;
    std::array<QTimer, std::size(allPhoneKeys)> releaseTimers_;
    std::array<quint64, std::size(allPhoneKeys)> releaseStamps_{};
    // The phone key each keyboard key went down as: '#' needs Shift, and Shift may come up
    // first, so that the release reads as '3'.
    std::map<quint32, PhoneKey> keyboardKeys_;
    QLabel* status_ = nullptr;
    QLabel* menu_ = nullptr;
    QLabel* dialog_ = nullptr;
    QLabel* lastCommand_ = nullptr;
    QLabel* footer_ = nullptr;
};

} // namespace phone_tool
