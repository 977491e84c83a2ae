/*
 * Holds the look of the main window as constant data: the form, its controls, its timers, the
 * serial component's settings and the names in the port list. Nothing here creates a control;
 * TForm1::buildFromDesign reads the tables through the accessors below and builds from them in
 * table order. Controls, parents and handlers are linked by name, as plain strings, so an entry
 * renamed here has to be renamed in load_design.cpp too. The accessors return references and spans
 * into objects that live as long as the program and stay constant.
 */
#include "app/form_design.h"

#include "app/texts.h"

#include <array>
#include <stdexcept>
#include <string>

namespace design {

using toolkit::clBlack;
using toolkit::clBtnFace;
using toolkit::clGray;
using toolkit::clLime;
using toolkit::clMaroon;
using toolkit::clWindowText;
using toolkit::clYellow;
using toolkit::Font;

namespace {

// Also the fallback: buildFromDesign gives the form's font to each control whose font pointer is
// null, such as Edit1 and Button1. It stands above form1 because objects in one source file are
// initialised from top to bottom, and form1 takes its font from it.
const Font formFont{"MS Sans Serif", -11, false, clWindowText};
// The fonts from here on reach the controls by address, so they must stay objects of static
// storage; a temporary would leave a dangling pointer in the table.
const Font labelFont{"Arial", -12, true, clMaroon};
const Font exitFont{"Arial Black", -12, false, clWindowText};
const Font comboFont{"Arial", -12, false, clLime};
const Font goFont{"Arial", -11, true, clWindowText};

// Captioned with the program's name: the taskbar and Alt+Tab show it.
const FormDesign form1{"deskcar", 193, 143, 726, 540, clBtnFace, formFont, "FormClose"};

// Creation order is stacking order within graphic and within windowed controls.
const std::array controls1{
    ControlDesign{.name = "imgCarOff",
                  .kind = Kind::Image,
                  .parent = {},
                  .left = 560,
                  .top = 368,
                  .width = 119,
                  .height = 54,
                  .visible = false,
                  .picture = Picture::CarOff,
                  .autoSize = true},
    ControlDesign{.name = "Image1",
                  .kind = Kind::Image,
                  .parent = {},
                  .left = 0,
                  .top = 0,
                  .width = 145,
                  .height = 193},
    ControlDesign{.name = "imgBackground",
                  .kind = Kind::Image,
                  .parent = {},
                  .left = 3,
                  .top = 208,
                  .width = 110,
                  .height = 97,
                  .visible = false},
    ControlDesign{.name = "imgCarOn",
                  .kind = Kind::Image,
                  .parent = {},
                  .left = 560,
                  .top = 424,
                  .width = 119,
                  .height = 54,
                  .visible = false,
                  .picture = Picture::CarOn,
                  .autoSize = true},
    ControlDesign{.name = "imgConnect",
                  .kind = Kind::Image,
                  .parent = {},
                  .left = 355,
                  .top = 384,
                  .width = 147,
                  .height = 54,
                  .visible = false,
                  .picture = Picture::Connect,
                  .autoSize = true},
    ControlDesign{.name = "Label1",
                  .kind = Kind::Label,
                  .parent = {},
                  .left = 376,
                  .top = 400,
                  // Wide enough for the whole caption in its bold face, still within the bubble.
                  .width = 90,
                  .height = 15,
                  .visible = false,
                  .caption = texts::source(texts::Id::Connecting),
                  .color = clYellow,
                  .font = &labelFont,
                  .transparent = true},
    ControlDesign{.name = "Button1",
                  .kind = Kind::Button,
                  .parent = {},
                  .left = 112,
                  .top = 440,
                  .width = 113,
                  .height = 25,
                  .visible = false,
                  .caption = texts::source(texts::Id::Send),
                  .onClick = "Button1Click"},
    ControlDesign{.name = "Edit1",
                  .kind = Kind::Edit,
                  .parent = {},
                  .left = 88,
                  .top = 408,
                  .width = 161,
                  .height = 21,
                  .visible = false,
                  .caption = "AT+CMER=3,2,0,0,0"},
    ControlDesign{.name = "Panel2",
                  .kind = Kind::Panel,
                  .parent = {},
                  .left = 8,
                  .top = 8,
                  .width = 256,
                  .height = 96,
                  .color = clGray,
                  .bevelWidth = 2},
    ControlDesign{.name = "Image2",
                  .kind = Kind::Image,
                  .parent = "Panel2",
                  .left = 2,
                  .top = 2,
                  .width = 252,
                  .height = 92,
                  .picture = Picture::KeyLegend,
                  .autoSize = true},
    ControlDesign{.name = "Button2",
                  .kind = Kind::Button,
                  .parent = "Panel2",
                  .left = 8,
                  .top = 8,
                  .width = 57,
                  .height = 25,
                  .caption = texts::source(texts::Id::Exit),
                  .font = &exitFont,
                  .onClick = "Button2Click"},
    ControlDesign{.name = "ComboPort",
                  .kind = Kind::ComboBox,
                  .parent = {},
                  .left = 364,
                  .top = 388,
                  .width = 105,
                  .height = 23,
                  .caption = texts::source(texts::Id::ChoosePortPlaceholder),
                  .color = clBlack,
                  .font = &comboFont,
                  .itemHeight = 15,
                  // Every port at once: the smartphone's entry, COM9 on most computers, must
                  // not hide one row past the end of a list that first-time users open.
                  .dropDownCount = 15},
    ControlDesign{.name = "btnConnect",
                  .kind = Kind::Button,
                  .parent = {},
                  .left = 424,
                  .top = 416,
                  .width = 41,
                  .height = 17,
                  .caption = texts::source(texts::Id::Go),
                  .font = &goFont,
                  .onClick = "btnConnectClick"},
};

// The fields are name, enabled, interval and handler. All three start disabled, so none ticks
// until other code enables it. The handler name must be a key in load_design.cpp's
// publishedHandlers, or bind throws while the window is being built.
const std::array timers1{
    TimerDesign{"TimerCar", false, 20, "TimerCarTimer"},
    TimerDesign{"TimerInit", false, 500, "TimerInitTimer"},
    TimerDesign{"TimerLight", false, 500, "TimerLightTimer"},
};

// pnCOM9. The phone link hears the port itself: no receive handler of the window's.
const CommDesign comm1{8, 1, {}};

// Index 8 is COM9, in step with the zero-based port number 8 in comm1. The size is spelled out: a
// sixteenth name does not compile until it is raised, while a missing one would quietly leave an
// empty item at the end. ComboPort's dropDownCount of 15 has to follow this count.
const std::array<std::string_view, 15> ports{"COM1",  "COM2",  "COM3",  "COM4",  "COM5",
                                             "COM6",  "COM7",  "COM8",  "COM9",  "COM10",
                                             "COM11", "COM12", "COM13", "COM14", "COM15"};

} // namespace

const FormDesign& form() {
    return form1;
}
// Order and names both matter to the builder. A parent is looked up among the controls already
// built, so Panel2 has to come before Image2 and Button2, which sit in it. Names must be unique,
// since a second entry of the same name would replace the first in the builder's map.
std::span<const ControlDesign> controls() {
    return controls1;
}
std::span<const TimerDesign> timers() {
    return timers1;
}
const CommDesign& comm() {
    return comm1;
}
// Compares names in table order and returns the first match: "TimerLight" passes two entries and
// yields 500. The value is the designed one, whatever a running timer has been set to since.
unsigned timerInterval(std::string_view timer) {
    for (const design::TimerDesign& t : design::timers())
        if (t.name == timer)
            return t.interval;
    throw std::logic_error("the design has no timer " + std::string(timer));
}

std::span<const std::string_view> portItems() {
    return ports;
}

} // namespace design
