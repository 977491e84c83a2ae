#include <toolkit/application.h>
#include <toolkit/core_guard.h>
#include <toolkit/form.h>

#include <utility>

namespace toolkit {

Form::Form(Component* Owner) : Control(Owner, nullptr, true) {}

void Form::SetCaption(std::string value) {
    if (value == caption_)
        return;
    caption_ = std::move(value);
    changed();
}

void Form::SetBorderStyle(toolkit::BorderStyle value) {
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    changed();
}

void Form::Close() {
    CloseAction action = CloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    // The action starts as caHide, so a form without a handler closes; caNone leaves it open.
    if (action == CloseAction::caNone)
        return;
    SetVisible(false);
    if (App().MainForm() == this)
        App().Terminate();
}

Control* Form::ActiveControl() const {
    // A hidden control cannot hold the focus; it is looked at now, as hiding it does not
    // reach the form.
    for (const Control* c = activeControl_; c != nullptr && c != this; c = c->Parent()) {
        // Checks the control and its parents below the form. The stored control stays, so it
        // counts again once they are visible.
        if (!c->Visible())
            return nullptr;
    }
    return activeControl_;
}

void Form::SetActiveControl(Control* control) {
    if (control == activeControl_)
        return;
    activeControl_ = control;
    changed();
}

void Form::forgetControl(Control& control) {
    if (activeControl_ == &control)
        activeControl_ = nullptr;
}

bool Form::KeyDown(KeyCode key, ShiftState shift, bool repeat) {
    // Restored, not cleared: a handler may run a message box whose loop delivers other keys.
    const bool outer = std::exchange(keyRepeat_, repeat);
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    keyRepeat_ = outer;
    return key != 0;
}

bool keyGoesOn(Form& form, KeyCode key, ShiftState shift, bool repeat, CoreGuard& guard) {
    bool goesOn = true;
    guard.call([&] { goesOn = form.KeyDown(key, shift, repeat); });
    return goesOn;
}

} // namespace toolkit
