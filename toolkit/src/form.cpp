#include <toolkit/application.h>
#include <toolkit/form.h>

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
    if (action == CloseAction::caNone)
        return;
    SetVisible(false);
    if (App().MainForm() == this)
        App().Terminate();
}

} // namespace toolkit
