#include "app/unit1.h"

#include "app/form_design.h"

#include <assets/assets.h>
#include <toolkit/application.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

using Handler = void (TForm1::*)(toolkit::Object*);

// The handlers a design may name, as a form description's loader finds published methods.
const std::map<std::string_view, Handler>& publishedHandlers() {
    static const std::map<std::string_view, Handler> handlers{
        {"Button1Click", &TForm1::Button1Click},
        {"Button2Click", &TForm1::Button2Click},
        {"btnConnectClick", &TForm1::btnConnectClick},
        {"TimerCarTimer", &TForm1::TimerCarTimer},
        {"TimerInitTimer", &TForm1::TimerInitTimer},
        {"TimerLightTimer", &TForm1::TimerLightTimer},
        {"Comm1ReceiveData", &TForm1::Comm1ReceiveData},
    };
    return handlers;
}

toolkit::NotifyEvent bind(TForm1* form, std::string_view name) {
    if (name.empty())
        return {};
    const auto found = publishedHandlers().find(name);
    if (found == publishedHandlers().end())
        throw std::logic_error("the design names an unknown handler " + std::string(name));
    return [form, handler = found->second](toolkit::Object* sender) { (form->*handler)(sender); };
}

toolkit::Control* create(TForm1* form, design::Kind kind, toolkit::Control* parent) {
    switch (kind) {
    case design::Kind::Image:
        return form->Create<toolkit::Image>(parent);
    case design::Kind::Label:
        return form->Create<toolkit::Label>(parent);
    case design::Kind::Button:
        return form->Create<toolkit::Button>(parent);
    case design::Kind::Edit:
        return form->Create<toolkit::Edit>(parent);
    case design::Kind::Panel:
        return form->Create<toolkit::Panel>(parent);
    case design::Kind::ComboBox:
        return form->Create<toolkit::ComboBox>(parent);
    }
    throw std::logic_error("the design names an unknown kind of control");
}

toolkit::Canvas pictureOf(design::Picture picture) {
    switch (picture) {
    case design::Picture::CarOff:
        return assets::carOff();
    case design::Picture::CarOn:
        return assets::carOn();
    case design::Picture::Connect:
        return assets::connectBubble();
    case design::Picture::KeyLegend:
        return assets::keyLegend();
    case design::Picture::None:
        break;
    }
    return {};
}

template <class T> void assign(T*& member, toolkit::Control* control) {
    member = dynamic_cast<T*>(control);
    if (member == nullptr)
        throw std::logic_error("the design's controls do not match the window's members");
}

unsigned designInterval(std::string_view timer) {
    for (const design::TimerDesign& t : design::timers())
        if (t.name == timer)
            return t.interval;
    throw std::logic_error("the design has no timer " + std::string(timer));
}

constexpr char quote = '"';

struct Speed {
    char key;
    const char* command; // both %c become double quotes
    unsigned interval;
};

constexpr Speed speeds[] = {
    {'*', "AT*EAID=1,2,%cBluetooth Car Speed=1%c,100", 60},
    {'0', "AT*EAID=1,2,%cBluetooth Car Speed=2%c,100", 40},
    {'#', "AT*EAID=1,2,%cBluetooth Car Speed=3%c,100", 20},
};

// Between a port's name and what it leads to in the selector's items.
constexpr const char* nameAndDevice = " \u2014 ";

std::string withQuotes(const char* format) {
    char text[128];
    std::snprintf(text, sizeof text, format, quote, quote);
    return text;
}

} // namespace

TForm1::TForm1(toolkit::Component* Owner, serial::SerialPorts& ports) : toolkit::Form(Owner) {
    buildFromDesign(ports);

    PhoneLink = std::make_unique<phone::TPhoneLink>(Comm1);
    car.emplace(*imgBackground, *this);
    car->InitCarState();
    car->BuildAngleTables();
    car->CaptureSprites(imgCarOff->GetCanvas(), imgCarOn->GetCanvas());

    SetBounds(0, 0, 1280, 1024);
    // The pane is the whole window: the desktop's picture must fill it on any screen.
    App().SetPaneSize(Width(), Height());
    imgBackground->SetBounds(imgBackground->Left(), imgBackground->Top(), Width(), Height());
    Image1->SetBounds(Image1->Left(), Image1->Top(), Width(), Height());

    // The window is not shown yet, so the desktop's picture does not contain it.
    imgBackground->GetCanvas().BlockCopy(0, 0, 1280, 1024, App().Desktop(), 0, 0);
    // imgBackground keeps the picture from here on; the toolkit's copy would be megabytes
    // held for nothing.
    App().ReleaseDesktop();
    imgBackground->Repaint();
    Image1->GetCanvas().BlockCopy(0, 0, 1280, 1024, imgBackground->GetCanvas(), 0, 0);
    Image1->Repaint();

    SetBorderStyle(toolkit::BorderStyle::bsNone);

    TimerCarTimer(this);

    drawSelectorBubble();
}

void TForm1::drawSelectorBubble() {
    // The port selector's bubble, drawn on the pane: its black pixels leave the picture
    // showing. The next frame after driving starts restores the pane without it.
    const toolkit::Canvas& bubble = imgConnect->GetCanvas();
    toolkit::Canvas& pane = Image1->GetCanvas();
    for (int x = 0; x < bubble.Width(); ++x) {
        for (int y = 0; y < bubble.Height(); ++y) {
            const toolkit::Color color = bubble.Pixel(x, y);
            if (color != 0)
                pane.SetPixel(x + 355, y + 384, color);
        }
    }
    Image1->Repaint();
}

TForm1::~TForm1() = default;

void TForm1::buildFromDesign(serial::SerialPorts& ports) {
    ports_ = &ports;
    const design::FormDesign& f = design::form();
    SetCaption(std::string(f.caption));
    SetBounds(f.left, f.top, f.width, f.height);
    SetColor(f.color);
    SetFont(f.font);
    SetVisible(false);

    std::map<std::string_view, toolkit::Control*> byName;
    for (const design::ControlDesign& d : design::controls()) {
        toolkit::Control* parent = d.parent.empty() ? this : byName.at(d.parent);
        toolkit::Control* control = create(this, d.kind, parent);
        control->SetName(std::string(d.name));
        control->SetBounds(d.left, d.top, d.width, d.height);
        control->SetColor(d.color);
        control->SetFont(d.font != nullptr ? *d.font : f.font);
        control->SetVisible(d.visible);
        if (auto* image = dynamic_cast<toolkit::Image*>(control)) {
            image->SetAutoSize(d.autoSize);
            if (d.picture != design::Picture::None)
                image->SetPicture(pictureOf(d.picture));
        } else if (auto* label = dynamic_cast<toolkit::Label*>(control)) {
            label->SetCaption(App().Translate(std::string(d.caption)));
            label->SetTransparent(d.transparent);
        } else if (auto* button = dynamic_cast<toolkit::Button*>(control)) {
            button->SetCaption(App().Translate(std::string(d.caption)));
            button->OnClick = bind(this, d.onClick);
        } else if (auto* edit = dynamic_cast<toolkit::Edit*>(control)) {
            edit->SetText(std::string(d.caption));
        } else if (auto* panel = dynamic_cast<toolkit::Panel*>(control)) {
            panel->SetBevelWidth(d.bevelWidth);
        } else if (auto* combo = dynamic_cast<toolkit::ComboBox*>(control)) {
            combo->SetItems({design::portItems().begin(), design::portItems().end()});
            combo->SetText(App().Translate(std::string(d.caption)));
            combo->SetItemHeight(d.itemHeight);
        }
        byName[d.name] = control;
    }

    assign(imgCarOff, byName.at("imgCarOff"));
    assign(Image1, byName.at("Image1"));
    assign(imgBackground, byName.at("imgBackground"));
    assign(imgCarOn, byName.at("imgCarOn"));
    assign(imgConnect, byName.at("imgConnect"));
    assign(Label1, byName.at("Label1"));
    assign(Button1, byName.at("Button1"));
    assign(Edit1, byName.at("Edit1"));
    assign(Panel2, byName.at("Panel2"));
    assign(Image2, byName.at("Image2"));
    assign(Button2, byName.at("Button2"));
    assign(ComboPort, byName.at("ComboPort"));
    assign(btnConnect, byName.at("btnConnect"));
    ComboPort->OnDropDown = [this](toolkit::Object* sender) { ComboPortDropDown(sender); };
    ComboPortDropDown(ComboPort);
    // Space or Enter right after start must not press "Exit": the keyboard starts on the
    // port selector.
    SetActiveControl(ComboPort);
    OnKeyDown = [this](toolkit::Object* sender, toolkit::KeyCode& key, toolkit::ShiftState shift) {
        FormKeyDown(sender, key, shift);
    };

    const design::CommDesign& c = design::comm();
    Comm1 = Create<comm::TComm>(ports);
    Comm1->SetName("Comm1");
    Comm1->SetCommPort(static_cast<comm::TComPortNumber>(c.commPort));
    Comm1->SetRThreshold(c.rThreshold);
    Comm1->OnReceiveData = bind(this, c.onReceiveData);
    Comm1->OnLinkLost = [this](toolkit::Object*) { linkLost(linkLossOf(Comm1->linkLoss())); };

    std::map<std::string_view, toolkit::Timer*> timers;
    for (const design::TimerDesign& t : design::timers()) {
        auto* timer = Create<toolkit::Timer>();
        timer->SetName(std::string(t.name));
        timer->SetEnabled(t.enabled);
        timer->SetInterval(t.interval);
        timer->OnTimer = bind(this, t.onTimer);
        timers[t.name] = timer;
    }
    TimerCar = timers.at("TimerCar");
    TimerInit = timers.at("TimerInit");
    TimerLight = timers.at("TimerLight");

    answerCheck_ = Create<toolkit::Timer>();
    answerCheck_->SetEnabled(false);
    answerCheck_->SetInterval(AnswerWaitMs);
    answerCheck_->OnTimer = [this](toolkit::Object*) { checkAnswer(); };

    if (f.onClose != "FormClose")
        throw std::logic_error("the design names an unknown close handler");
    OnClose = [this](toolkit::Object* sender, toolkit::CloseAction& action) {
        FormClose(sender, action);
    };
}

void TForm1::FormClose(toolkit::Object*, toolkit::CloseAction&) {
    Comm1->SetPortOpen(false);
}

void TForm1::Button2Click(toolkit::Object*) {
    Close();
}

void TForm1::FormKeyDown(toolkit::Object*, toolkit::KeyCode& Key, toolkit::ShiftState Shift) {
    const bool plain = Shift == toolkit::ShiftState{};
    if ((Key == toolkit::vkEscape && plain) ||
        (Key == 'Q' && Shift == toolkit::ShiftState{.Ctrl = true})) {
        Key = 0;
        Close();
    } else if (Key == toolkit::vkReturn && plain && ActiveControl() == ComboPort) {
        // The selector and "Go !!" sit on one bubble: Enter on the port picked goes.
        Key = 0;
        btnConnect->Click();
    }
}

// Each name says what it leads to now: the devices present and the ports mapped, looked up
// again whenever the list opens. A name keeps its place, so item n is still COMn+1.
void TForm1::ComboPortDropDown(toolkit::Object*) {
    std::vector<std::string> items(design::portItems().begin(), design::portItems().end());
    for (const serial::PortDescription& port : ports_->list()) {
        for (std::string& item : items) {
            if (item == port.name && !port.description.empty())
                item += nameAndDevice + port.description;
        }
    }
    ComboPort->SetItems(std::move(items));
}

void TForm1::btnConnectClick(toolkit::Object*) {
    if (ComboPort->ItemIndex() < 0) {
        App().ShowMessage(App().Translate("請先選擇通訊埠編號。"), toolkit::MessageKind::Warning);
        return;
    }
    btnConnect->SetEnabled(false);
    // Each connection is a session of its own: the handshake plays from its first tick,
    // at the speed its dialog names, and nothing the phone said before counts.
    car->InitTicks = 0;
    TimerCar->SetInterval(designInterval("TimerCar"));
    PhoneLink->reset();
    heardFromPhone_ = false;
    PhoneLink->TogglePort(ComboPort->ItemIndex());
    if (!Comm1->PortOpen()) {
        // Without a port the handshake would drive a car that nothing can steer and that has
        // no way back to the selector: say why and leave the selector as it was.
        btnConnect->SetEnabled(true);
        reportOpenFailure();
        return;
    }
    TimerInit->SetEnabled(true);
    // The keyboard's focus leaves with the selector, to the window itself rather than on to
    // "Exit", where a stray Space would end the drive.
    SetActiveControl(nullptr);
    btnConnect->SetVisible(false);
    ComboPort->SetVisible(false);
    Label1->SetVisible(true);
}

void TForm1::reportOpenFailure() {
    const std::string port = std::string(design::portItems()[ComboPort->ItemIndex()]);
    const serial::OpenFailure* failure = Comm1->LastOpenFailure();
    std::string text = "Cannot open " + port;
    if (failure == nullptr) {
        App().ShowMessage(text + ".", toolkit::MessageKind::Error);
        return;
    }
    if (!failure->device.empty())
        text += " (" + failure->device + ")";
    switch (failure->kind) {
    case serial::OpenFailure::Kind::NoSuchDevice:
        text += ": there is no such device.";
        break;
    case serial::OpenFailure::Kind::PermissionDenied:
        text += ": permission denied.";
        break;
    case serial::OpenFailure::Kind::Busy:
        text += ": the port is busy. Another program holds it; close that program and try again.";
        break;
    case serial::OpenFailure::Kind::NotASerialDevice:
        text += ": this is not a serial device.";
        break;
    case serial::OpenFailure::Kind::Other:
        text += ": " + failure->reason + ".";
        break;
    }
    // What to do about it depends on the system, so the serial backend says it.
    if (!failure->advice.empty())
        text += " " + failure->advice;
    for (const std::string& passedOver : failure->passedOver)
        text += "\n\n" + passedOver;
    App().ShowMessage(text, toolkit::MessageKind::Error);
}

void TForm1::TimerInitTimer(toolkit::Object*) {
    ++car->InitTicks;
    switch (car->InitTicks) {
    case 4:
        PhoneLink->SendCommand(withQuotes("AT*EAM=%cRuvelta%c"));
        break;
    case 5:
        PhoneLink->SendCommand(withQuotes("AT*EAID=1,2,%cBluetooth Car Speed=3%c,100"));
        break;
    case 7:
        PhoneLink->SendCommand("AT+CMER=3,2,0,0,0");
        TimerCar->SetEnabled(true);
        TimerLight->SetEnabled(true);
        TimerInit->SetEnabled(false);
        ComboPort->SetVisible(false);
        btnConnect->SetVisible(false);
        Label1->SetVisible(false);
        answerCheck_->SetEnabled(true);
        break;
    default:
        break;
    }
}

void TForm1::checkAnswer() {
    answerCheck_->SetEnabled(false);
    if (!heardFromPhone_)
        linkLost(LinkLost::NoAnswer);
}

void TForm1::Comm1ReceiveData(toolkit::Object*) {
    // Only what was read now: the text of an earlier read, given again, would complete a
    // half report a second time. Lines that fall are the component's to notice (OnLinkLost).
    const toolkit::AnsiString text = Comm1->readNewInput();
    if (text.empty())
        return;
    heardFromPhone_ = true;
    PhoneLink->Receive(text);
}

TForm1::LinkLost TForm1::linkLossOf(comm::LinkLoss loss) {
    switch (loss) {
    case comm::LinkLoss::Removed:
        return LinkLost::Removed;
    case comm::LinkLoss::HungUp:
        return LinkLost::HungUp;
    case comm::LinkLoss::LinesDropped:
        return LinkLost::LinesDropped;
    case comm::LinkLoss::WritesRefused:
    case comm::LinkLoss::None:
        break;
    }
    return LinkLost::WritesRefused;
}

std::string TForm1::linkLostText(LinkLost reason, const std::string& port) {
    const std::string again = " Then press \"Go !!\" to connect again.";
    switch (reason) {
    case LinkLost::Removed:
        return "The phone's port " + port +
               " has gone away: the device was removed or switched off. Plug the cable in "
               "again, or switch the phone's Bluetooth back on, and check the port." +
               again;
    case LinkLost::HungUp:
        return "The phone on " + port +
               " hung up: the cable was pulled, the Bluetooth link dropped, or the phone was "
               "switched off. Check the connection." +
               again;
    case LinkLost::LinesDropped:
        return "The phone on " + port +
               " dropped the line: its signals went down, as when the cable is pulled or the "
               "phone is switched off. Check the cable and the phone." +
               again;
    case LinkLost::WritesRefused:
        return "The phone on " + port +
               " stopped answering: it has taken nothing deskcar sent for several seconds. "
               "Check that the phone is on and its screen is not locked, or restart it." +
               again;
    case LinkLost::NoAnswer:
        return "No answer from the phone on " + port +
               ". Check that the phone is switched on and connected to this port (the cable "
               "plugged in, or the phone paired and its Bluetooth serial port connected), "
               "and that " +
               port + " is the phone's port." + again;
    }
    return {};
}

void TForm1::linkLost(LinkLost reason) {
    if (!Comm1->PortOpen())
        return;
    const std::string port = "COM" + std::to_string(static_cast<unsigned>(Comm1->CommPort()) + 1);
    Comm1->SetPortOpen(false);
    // The car stops where it is and waits, like the rest of the window, for the next "Go !!".
    TimerInit->SetEnabled(false);
    answerCheck_->SetEnabled(false);
    TimerCar->SetEnabled(false);
    TimerLight->SetEnabled(false);
    PhoneLink->reset();
    car->Direction = 0;
    car->TurnRate = 0;
    drawSelectorBubble();
    Label1->SetVisible(false);
    ComboPort->SetVisible(true);
    btnConnect->SetVisible(true);
    btnConnect->SetEnabled(true);
    // As at start: the keyboard on the port selector, where Enter connects again.
    SetActiveControl(ComboPort);
    // Last: the box runs its own message loop, and by now nothing is left to run in it.
    App().ShowMessage(linkLostText(reason, port), toolkit::MessageKind::Error);
}

void TForm1::Button1Click(toolkit::Object*) {
    PhoneLink->SendCommand(Edit1->Text());
}

void TForm1::TimerLightTimer(toolkit::Object*) {
    car->LampPhase = !car->LampPhase;
}

void TForm1::TimerCarTimer(toolkit::Object*) {
    ApplyKeyState();
    car->MoveCar(*Image1);
}

void TForm1::changeSpeed(char key) {
    for (const Speed& speed : speeds) {
        if (speed.key == key) {
            speedCommand_ = withQuotes(speed.command);
            TimerCar->SetInterval(speed.interval);
        }
    }
}

void TForm1::ApplyKeyState() {
    // Every report since the last tick counts, in the order it came: a release and a press
    // between two ticks both act. With none new, the last one acts again, so a held key
    // keeps acting.
    const std::vector<phone::KeyReport> reports = PhoneLink->takeReports();
    if (reports.empty()) {
        applyReport({PhoneLink->Key, PhoneLink->Pressed}, false);
        return;
    }
    speedCommand_.clear();
    for (const phone::KeyReport& report : reports)
        applyReport(report, true);
    // One command a tick, for the speed the tick ends at: each may wait its line time on a
    // slow or stalled line, and the phone's dialog only needs the last.
    // Only the phone's own port: the drive tick never reports a closed one.
    if (!speedCommand_.empty() && Comm1->PortOpen())
        PhoneLink->SendCommand(speedCommand_);
}

void TForm1::applyReport(const phone::KeyReport& report, bool fresh) {
    const char key = report.Key;
    const bool pressed = report.Pressed;
    switch (key) {
    case 27:
        car->Direction = -1;
        break;
    case 'v':
        car->Direction = +1;
        break;
    case '1':
        if (pressed)
            car->Direction = -1;
        break;
    case '4':
        if (pressed)
            car->Direction = +1;
        break;
    case '2':
    case '<':
        car->TurnRate = -5;
        break;
    case '3':
    case '>':
        car->TurnRate = +5;
        break;
    case '*':
    case '0':
    case '#':
        // Once per press: held, it would send its command to the phone on every tick.
        if (pressed && fresh)
            changeSpeed(key);
        break;
    default:
        break;
    }
    if (!pressed)
        car->TurnRate = 0;
    if (key == ':')
        car->Direction = 0;
    if (!pressed && (key == '1' || key == '4'))
        car->Direction = 0;
}
