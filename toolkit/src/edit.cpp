/*
 * A text field that notifies its peer only when the text really differs.
 */
#include <toolkit/edit.h>

namespace toolkit {

Edit::Edit(Component* Owner, Control* Parent) : Control(Owner, Parent, true) {}

void Edit::SetText(std::string value) {
    if (value == text_)
        return;
    text_ = std::move(value);
    changed();
}

} // namespace toolkit
