#include "app/unit1.h"

#include "app/form_design.h"
#include "app/port_texts.h"
#include "app/texts.h"
#include "app/toolkit_texts.h"
#include "desktop_notice.h"

#include <toolkit/application.h>

#include <cstdio>
#include <string>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

// A line on standard error, for whoever started the program from a terminal. Through stdio:
// the program's only use of iostreams would set up their streams and locale at every start,
// some 400 KB of the C++ library's pages, for lines that are seldom written.
void tell(const std::string& line) {
    std::fprintf(stderr, "deskcar: %s\n", line.c_str());
}

struct Speed {
    char key;
    int speed; // as the phone's dialog shows it
    unsigned interval;
};

constexpr Speed speeds[] = {
    {'*', 1, 60},
    {'0', 2, 40},
    {'#', 3, 20},
};

// The key table: what each key does when it is reported. Speed keys act in applyReport.
struct KeyAction {
    char key;
    bool needsPress;
    int Car::*field; // Direction or TurnRate
    int value;
};

constexpr KeyAction keyActions[] = {
    {27, false, &Car::Direction, -1}, {'v', false, &Car::Direction, +1},
    {'1', true, &Car::Direction, -1}, {'4', true, &Car::Direction, +1},
    {'2', false, &Car::TurnRate, -5}, {'<', false, &Car::TurnRate, -5},
    {'3', false, &Car::TurnRate, +5}, {'>', false, &Car::TurnRate, +5},
};

// Under this name the port that last connected is kept for the next start.
constexpr const char* lastPortKept = "last-port";

// Between a port's name and what it leads to in the selector's items.
constexpr const char* nameAndDevice = " \u2014 ";

std::string portName(comm::TComPortNumber port) {
    return "COM" + std::to_string(static_cast<unsigned>(port) + 1);
}

texts::Id lossText(phone::Loss reason) {
    switch (reason) {
    case phone::Loss::Removed:
        return texts::Id::PortRemoved;
    case phone::Loss::HungUp:
        return texts::Id::PhoneHungUp;
    case phone::Loss::LinesDropped:
        return texts::Id::LinesDropped;
    case phone::Loss::WritesRefused:
        return texts::Id::WritesRefused;
    case phone::Loss::NoAnswer:
        break;
    }
    return texts::Id::NoAnswer;
}

} // namespace

TForm1::TForm1(toolkit::Component* Owner, serial::SerialPorts& ports) : toolkit::Form(Owner) {
    // Told as the ports first look there, which the design's port list already does.
    ports.OnPassedOver = [this](const serial::SkippedDirectory& skipped) {
        passedOver_.push_back(skipped);
        tell(texts::skippedDirectory(App(), skipped));
    };
    buildFromDesign(ports);
    preselectLastPort();

    // The component says what it could not do; the window tells the user.
    Comm1->OnFailure = [this](toolkit::Object*, comm::Failure failure) {
        const texts::Id id =
            failure == comm::Failure::NotOpen ? texts::Id::NotOpened : texts::Id::AlreadyOpened;
        App().ShowMessage(texts::text(App(), id), toolkit::MessageKind::Warning);
    };
    PhoneLink = std::make_unique<phone::TPhoneLink>(Comm1);
    PhoneLink->OnSessionEvent = [this](const phone::SessionEvent& event) { sessionEvent(event); };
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
    if (const auto& missing = App().MissingDesktop()) {
        tell(texts::desktopFailureLine(App(), *missing));
        drawDesktopNotice(App(), imgBackground->GetCanvas(), *missing);
    }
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

void TForm1::preselectLastPort() {
    // Anyone may have written the file: only one of the selector's own names counts.
    std::optional<std::string> kept = App().Remembered(lastPortKept);
    if (!kept)
        return;
    if (!kept->empty() && kept->back() == '\n')
        kept->pop_back();
    const auto items = design::portItems();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == *kept)
            ComboPort->SetItemIndex(static_cast<int>(i));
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

TForm1::~TForm1() {
    ports_->OnPassedOver = nullptr;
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
        // The selector and "Go !!" sit on one bubble: Enter on the port picked goes. Once:
        // Enter held after closing a box would otherwise go, fail and box again many times a
        // second.
        Key = 0;
        if (!KeyRepeat())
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
                item += nameAndDevice + texts::portDescription(App(), port.description);
        }
    }
    ComboPort->SetItems(std::move(items));
}

void TForm1::btnConnectClick(toolkit::Object*) {
    if (ComboPort->ItemIndex() < 0) {
        // After the box the keyboard is where the answer is: Down, Enter picks and goes.
        SetActiveControl(ComboPort);
        App().ShowMessage(texts::text(App(), texts::Id::ChoosePortFirst),
                          toolkit::MessageKind::Warning);
        return;
    }
    btnConnect->SetEnabled(false);
    // Each connection plays the handshake from its first tick, at the speed its dialog names.
    car->InitTicks = 0;
    TimerCar->SetInterval(design::timerInterval("TimerCar"));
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
    // As for a missing pick: another port is picked, or this one again, from the selector.
    SetActiveControl(ComboPort);
    const std::string_view port = design::portItems()[ComboPort->ItemIndex()];
    App().ShowMessage(texts::openFailure(App(), port, Comm1->LastOpenFailure()),
                      toolkit::MessageKind::Error);
}

// The handshake's own clock while "Connecting..." shows; the session says when it is done.
void TForm1::TimerInitTimer(toolkit::Object*) {
    ++car->InitTicks;
    PhoneLink->update();
}

void TForm1::sessionEvent(const phone::SessionEvent& event) {
    switch (event.kind) {
    case phone::SessionEvent::Kind::Ready:
        startDriving();
        break;
    case phone::SessionEvent::Kind::Lost:
        linkLost(event.reason);
        break;
    }
}

void TForm1::startDriving() {
    // The phone answered on this port: the next start offers it first, as serial terminals do.
    // Not being able to keep it changes nothing now.
    App().Remember(lastPortKept, portName(Comm1->CommPort()) + "\n");
    TimerCar->SetEnabled(true);
    TimerLight->SetEnabled(true);
    TimerInit->SetEnabled(false);
    ComboPort->SetVisible(false);
    btnConnect->SetVisible(false);
    Label1->SetVisible(false);
}

void TForm1::linkLost(phone::Loss reason) {
    if (!Comm1->PortOpen())
        return;
    const std::string port = portName(Comm1->CommPort());
    Comm1->SetPortOpen(false);
    // The car stops where it is and waits, like the rest of the window, for the next "Go !!".
    TimerInit->SetEnabled(false);
    TimerCar->SetEnabled(false);
    TimerLight->SetEnabled(false);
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
    // A device that knows which link it was (a Bluetooth phone by its name) says it better,
    // whatever the session made of it first: a Bluetooth phone still being paged when the
    // first command is due refuses that command, which the session takes for no answer.
    const std::string deviceSays = texts::goneDetail(App(), Comm1->linkLossDetail());
    std::string message = !deviceSays.empty()
                              ? texts::text(App(), texts::Id::DeviceSays, {deviceSays})
                              : texts::text(App(), lossText(reason), {port});
    for (const serial::SkippedDirectory& skipped : passedOver_)
        message += "\n\n" + texts::skippedDirectory(App(), skipped);
    App().ShowMessage(message, toolkit::MessageKind::Error);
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

void TForm1::ApplyKeyState() {
    // Every report since the last tick counts, in the order it came: a release and a press
    // between two ticks both act. With none new, the last one acts again, so a held key
    // keeps acting.
    const std::vector<phone::KeyReport> reports = PhoneLink->takeReports();
    if (reports.empty())
        applyReport({PhoneLink->Key, PhoneLink->Pressed}, false);
    for (const phone::KeyReport& report : reports)
        applyReport(report, true);
}

void TForm1::applyReport(const phone::KeyReport& report, bool fresh) {
    const char key = report.Key;
    const bool pressed = report.Pressed;
    for (const KeyAction& action : keyActions) {
        if (action.key == key && (pressed || !action.needsPress))
            (*car).*action.field = action.value;
    }
    // Once per press: held, a speed key would tell the phone again on every tick.
    for (const Speed& speed : speeds) {
        if (speed.key == key && pressed && fresh) {
            TimerCar->SetInterval(speed.interval);
            PhoneLink->chooseSpeed(speed.speed);
        }
    }
    if (!pressed)
        car->TurnRate = 0;
    if (key == ':')
        car->Direction = 0;
    if (!pressed && (key == '1' || key == '4'))
        car->Direction = 0;
}
