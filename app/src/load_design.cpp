// The window built from its design, as a form description's loader does: the controls in
// creation order with their settings and pictures, the components, and the handlers the
// design names.
#include "app/form_design.h"
#include "app/unit1.h"

#include <assets/assets.h>
#include <toolkit/application.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {

using Handler = void (TForm1::*)(toolkit::Object*);

// The handlers a design may name, as a form description's loader finds published methods.
const std::map<std::string_view, Handler>& publishedHandlers() {
    // The keys view string literals, so they stay valid. A name the design gives to a button, a
    // timer or the serial component must be listed here. FormClose and FormKeyDown are not,
    // because they take more than the sender and do not fit Handler; buildFromDesign hooks them up
    // directly.
    static const std::map<std::string_view, Handler> handlers{
        {"Button1Click", &TForm1::Button1Click},
        {"Button2Click", &TForm1::Button2Click},
        {"btnConnectClick", &TForm1::btnConnectClick},
        {"TimerCarTimer", &TForm1::TimerCarTimer},
        {"TimerInitTimer", &TForm1::TimerInitTimer},
        {"TimerLightTimer", &TForm1::TimerLightTimer},
    };
    return handlers;
}

// An empty name means no handler and gives an empty event, as for comm1's receive handler. An
// unknown one throws, so a misspelt name shows while the window is built, not later as a button
// that does nothing.
toolkit::NotifyEvent bind(TForm1* form, std::string_view name) {
    if (name.empty())
        return {};
    const auto found = publishedHandlers().find(name);
    if (found == publishedHandlers().end())
        throw std::logic_error("the design names an unknown handler " + std::string(name));
    // Holds the bare form pointer, so the event must not fire once the form is destroyed.
    return [form, handler = found->second](toolkit::Object* sender) { (form->*handler)(sender); };
}

// There is no default case, so a compiler that checks switches over enumerations can point out a
// new kind left out here. The throw handles a value outside the listed ones.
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

// The cast checks the kind as well as the name: were Edit1 made a Label in the design, it would
// give null and throw here, rather than leave a null member to fail at first use.
template <class T> void assign(T*& member, toolkit::Control* control) {
    member = dynamic_cast<T*>(control);
    if (member == nullptr)
        throw std::logic_error("the design's controls do not match the window's members");
}

} // namespace

// Runs once through the design: form, controls, members, serial component, timers, close handler.
// A design that does not fit the class ends in an exception part of the way through. The form
// keeps only a pointer to ports, so ports must outlive it.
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
        // The map holds only the controls built earlier in this loop, so a parent listed after its
        // child makes at() throw std::out_of_range.
        toolkit::Control* parent = d.parent.empty() ? this : byName.at(d.parent);
        toolkit::Control* control = create(this, d.kind, parent);
        control->SetName(std::string(d.name));
        control->SetBounds(d.left, d.top, d.width, d.height);
        control->SetColor(d.color);
        control->SetFont(d.font != nullptr ? *d.font : f.font);
        control->SetVisible(d.visible);
        // The settings above go to each control; the rest depend on its actual type. A field the
        // type does not use, say bevelWidth on a Button, is ignored.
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
            // Not translated, unlike the captions: Edit1 starts with an AT command, which must
            // stay letter for letter.
            edit->SetText(std::string(d.caption));
        } else if (auto* panel = dynamic_cast<toolkit::Panel*>(control)) {
            panel->SetBevelWidth(d.bevelWidth);
        } else if (auto* combo = dynamic_cast<toolkit::ComboBox*>(control)) {
            combo->SetItems({design::portItems().begin(), design::portItems().end()});
            combo->SetText(App().Translate(std::string(d.caption)));
            combo->SetItemHeight(d.itemHeight);
            combo->SetDropDownCount(d.dropDownCount);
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
    // Called once by hand, so the list has been through its drop-down handler before the user
    // first opens it.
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
    // The design's number counts from zero: 8 is pnCOM9.
    Comm1->SetCommPort(static_cast<comm::TComPortNumber>(c.commPort));
    Comm1->SetRThreshold(c.rThreshold);
    Comm1->OnReceiveData = bind(this, c.onReceiveData);

    std::map<std::string_view, toolkit::Timer*> timers;
    for (const design::TimerDesign& t : design::timers()) {
        auto* timer = Create<toolkit::Timer>();
        timer->SetName(std::string(t.name));
        // The design has each timer off, so setting this before the interval and the handler lets
        // nothing tick half set up.
        timer->SetEnabled(t.enabled);
        timer->SetInterval(t.interval);
        timer->OnTimer = bind(this, t.onTimer);
        timers[t.name] = timer;
    }
    TimerCar = timers.at("TimerCar");
    TimerInit = timers.at("TimerInit");
    TimerLight = timers.at("TimerLight");

    // bind cannot supply this handler, which also takes a CloseAction. The name is still compared,
    // so a design naming another one fails here instead of being quietly ignored.
    if (f.onClose != "FormClose")
        throw std::logic_error("the design names an unknown close handler");
    OnClose = [this](toolkit::Object* sender, toolkit::CloseAction& action) {
        FormClose(sender, action);
    };
}
