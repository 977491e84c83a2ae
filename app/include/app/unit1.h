#pragma once

#include <app/car.h>
#include <comm/comm.h>
#include <phone/phone_link.h>
#include <toolkit/button.h>
#include <toolkit/combo_box.h>
#include <toolkit/edit.h>
#include <toolkit/form.h>
#include <toolkit/image.h>
#include <toolkit/label.h>
#include <toolkit/panel.h>
#include <toolkit/timer.h>

#include <memory>
#include <optional>

namespace serial {
class SerialPorts;
}

// The program's only window: a borderless pane over a snapshot of the desktop, on which the
// car drives, steered by the phone on the serial port.
class TForm1 : public toolkit::Form {
public:
    TForm1(toolkit::Component* Owner, serial::SerialPorts& ports);
    ~TForm1() override;

    // The design's controls and components.
    toolkit::Image* imgCarOff = nullptr;
    toolkit::Image* Image1 = nullptr;
    toolkit::Image* imgBackground = nullptr;
    toolkit::Image* imgCarOn = nullptr;
    toolkit::Image* imgConnect = nullptr;
    toolkit::Label* Label1 = nullptr;
    toolkit::Button* Button1 = nullptr;
    toolkit::Edit* Edit1 = nullptr;
    toolkit::Panel* Panel2 = nullptr;
    toolkit::Image* Image2 = nullptr;
    toolkit::Button* Button2 = nullptr;
    toolkit::ComboBox* ComboPort = nullptr;
    toolkit::Button* btnConnect = nullptr;
    comm::TComm* Comm1 = nullptr;
    toolkit::Timer* TimerCar = nullptr;
    toolkit::Timer* TimerInit = nullptr;
    toolkit::Timer* TimerLight = nullptr;

    // Handlers.
    void FormClose(toolkit::Object* Sender, toolkit::CloseAction& Action);
    void Button2Click(toolkit::Object* Sender);
    void btnConnectClick(toolkit::Object* Sender);
    void TimerInitTimer(toolkit::Object* Sender);
    void Button1Click(toolkit::Object* Sender);
    void TimerCarTimer(toolkit::Object* Sender);
    void TimerLightTimer(toolkit::Object* Sender);
    void FormKeyDown(toolkit::Object* Sender, toolkit::KeyCode& Key, toolkit::ShiftState Shift);
    void ComboPortDropDown(toolkit::Object* Sender);

    // The drive tick's first stage: the key reports since the last tick, or else the last
    // one again, turned into steering, motion or a new speed.
    void ApplyKeyState();

    // The window's unit state: the phone link and the car.
    std::unique_ptr<phone::TPhoneLink> PhoneLink;
    std::optional<Car> car;

private:
    void sessionEvent(const phone::SessionEvent& event);
    // The handshake is done: the car drives.
    void startDriving();
    // The one way a session ends short of closing the window: the port closed, the car
    // stopped, the selector back for the next "Go !!", and the user told why, once.
    void linkLost(phone::Loss reason);
    void drawSelectorBubble();
    void buildFromDesign(serial::SerialPorts& ports);
    // `fresh`: the report's first application, rather than a held key acting again.
    void applyReport(const phone::KeyReport& report, bool fresh);
    void reportOpenFailure();

    serial::SerialPorts* ports_ = nullptr;
    // The ports directories passed over so far: a phone that does not answer may be the
    // device a name fell back to.
    std::vector<serial::SkippedDirectory> passedOver_;
};

extern TForm1* Form1;
