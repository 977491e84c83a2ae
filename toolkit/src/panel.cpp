/*
 * Stores a panel's bevel width and calls changed() only on a real difference.
 */
#include <toolkit/panel.h>

namespace toolkit {

Panel::Panel(Component* Owner, Control* Parent) : Control(Owner, Parent, true) {}

void Panel::SetBevelWidth(int value) {
    if (value == bevelWidth_)
        return;
    bevelWidth_ = value;
    changed();
}

} // namespace toolkit
