#pragma once

#include <toolkit/control.h>
#include <toolkit/keys.h>

#include <functional>
#include <string>

namespace toolkit {

class CoreGuard;

enum class BorderStyle { bsSizeable, bsNone };
enum class CloseAction { caNone, caHide };

using CloseEvent = std::function<void(Object* Sender, CloseAction& Action)>;

// A top-level window. Its bounds are in screen pixels; its controls' are in its client area.
class Form : public Control {
public:
    explicit Form(Component* Owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string value);

    toolkit::BorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(toolkit::BorderStyle value);

    CloseEvent OnClose;
    // Asks the form to close: OnClose may keep it open; closing the main form ends the
    // application's message loop.
    void Close();

    // The control that has the keyboard focus; null: the form itself. A control that goes
    // away, or is hidden, leaves it null.
    Control* ActiveControl() const;
    void SetActiveControl(Control* control);

    // Every key pressed in the form reaches OnKeyDown first, before the control with the
    // focus (a key preview), so the form's own keys work wherever the focus is.
    KeyEvent OnKeyDown;
    // What a key press does; false when OnKeyDown took it, true when it goes on to the
    // control with the focus. `repeat`: the keyboard's own repeat of a key held down.
    bool KeyDown(KeyCode key, ShiftState shift, bool repeat = false);
    // While OnKeyDown runs: whether the key is an auto-repeat. A held key repeats many times a
    // second, and no press of a button may come of that.
    bool KeyRepeat() const { return keyRepeat_; }

private:
    friend class Control;
    void forgetControl(Control& control);

    std::string caption_;
    toolkit::BorderStyle borderStyle_ = toolkit::BorderStyle::bsSizeable;
    Control* activeControl_ = nullptr;
    bool keyRepeat_ = false;
};

// A key pressed anywhere in `form`'s window, as a backend's dispatch has it before the control
// with the focus does: the form's key preview runs behind `guard`. False when the form took the
// key; true when it goes on to the control with the focus.
bool keyGoesOn(Form& form, KeyCode key, ShiftState shift, bool repeat, CoreGuard& guard);

} // namespace toolkit
