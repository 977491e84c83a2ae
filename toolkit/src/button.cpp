/*
 * A push button whose caption changes notify its peer, and whose clicks reach OnClick only while
 * it is visible and enabled.
 */
#include <toolkit/button.h>

namespace toolkit {

Button::Button(Component* Owner, Control* Parent) : Control(Owner, Parent, true) {}

void Button::SetCaption(std::string value) {
    if (value == caption_)
        return;
    caption_ = std::move(value);
    changed();
}

void Button::Click() {
    if (Visible() && Enabled() && OnClick)
        OnClick(this);
}

} // namespace toolkit
