#pragma once

#include <toolkit/font.h>
#include <toolkit/types.h>

#include <span>
#include <string_view>

// The main window's design, held as data the way a form description holds it: the controls
// in creation order with their settings, and the non-visual components. TForm1 builds itself
// from it and looks its members up by name.
namespace design {

enum class Kind { Image, Label, Button, Edit, Panel, ComboBox };

// The embedded bitmaps a design can name.
enum class Picture { None, CarOff, CarOn, Connect, KeyLegend };

struct ControlDesign {
    std::string_view name;
    Kind kind;
    std::string_view parent; // empty: the form itself
    int left, top, width, height;
    bool visible = true;
    std::string_view caption = {}; // a label's or button's caption, an edit or combo box's text
    toolkit::Color color = toolkit::clBtnFace;
    const toolkit::Font* font = nullptr; // null: the form's font
    Picture picture = Picture::None;
    bool autoSize = false;
    bool transparent = false;
    int bevelWidth = 0;
    int itemHeight = 0;
    int dropDownCount = 8;         // a combo box's rows shown before its list scrolls
    std::string_view onClick = {}; // name of the handler, as the design records it
};

struct FormDesign {
    std::string_view caption;
    int left, top, width, height;
    toolkit::Color color;
    toolkit::Font font;
    std::string_view onClose;
};

struct TimerDesign {
    std::string_view name;
    bool enabled;
    unsigned interval;
    std::string_view onTimer;
};

struct CommDesign {
    int commPort; // pnCOM1 = 0
    int rThreshold;
    std::string_view onReceiveData;
};

const FormDesign& form();
std::span<const ControlDesign> controls();
std::span<const TimerDesign> timers();
const CommDesign& comm();
// The combo box's list: "COM1" to "COM15".
std::span<const std::string_view> portItems();
// The design's interval of the timer `name`.
unsigned timerInterval(std::string_view name);

} // namespace design
