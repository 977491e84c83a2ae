/*
 * Stores a label's caption and transparency, and calls changed() only when a new value differs
 * from the old one.
 */
#include <toolkit/label.h>

namespace toolkit {

Label::Label(Component* Owner, Control* Parent) : Control(Owner, Parent, false) {}

void Label::SetCaption(std::string value) {
    if (value == caption_)
        return;
    caption_ = std::move(value);
    changed();
}

void Label::SetTransparent(bool value) {
    if (value == transparent_)
        return;
    transparent_ = value;
    changed();
}

} // namespace toolkit
