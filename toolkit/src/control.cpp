/*
 * Holds the state and parent links common to the controls, and tells the peer when a value really
 * changes. Parent links do not own: a control enters its parent's list when constructed and leaves
 * it when destroyed, while its lifetime belongs to its owner.
 */
#include <toolkit/control.h>
#include <toolkit/form.h>

#include <algorithm>

namespace toolkit {

Control::Control(Component* Owner, Control* Parent, bool windowed)
    : Component(Owner), parent_(Parent), windowed_(windowed) {
    if (parent_ != nullptr)
        parent_->children_.push_back(this);
}

Control::~Control() {
    // The form is found through the parent chain, so this must run before the links are cut;
    // otherwise its active control could dangle.
    Control* top = parent_;
    while (top != nullptr && top->parent_ != nullptr)
        top = top->parent_;
    if (auto* form = dynamic_cast<Form*>(top))
        form->forgetControl(*this);
    if (peer_ != nullptr)
        peer_->controlDestroyed(*this);
    // Children may outlive this control, since the base destructor destroys owned components only
    // afterwards. Cleared links keep them from reaching into it.
    for (Control* child : children_)
        child->parent_ = nullptr;
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
}

void Control::changed() {
    if (peer_ != nullptr)
        peer_->controlChanged(*this);
}

void Control::SetBounds(int left, int top, int width, int height) {
    const Rect r = Rect::ofSize(left, top, std::max(width, 0), std::max(height, 0));
    if (r == bounds_)
        return;
    bounds_ = r;
    changed();
}

void Control::SetVisible(bool value) {
    if (value == visible_)
        return;
    visible_ = value;
    changed();
}

void Control::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    changed();
}

void Control::SetColor(toolkit::Color value) {
    if (value == color_)
        return;
    color_ = value;
    changed();
}

void Control::SetFont(const toolkit::Font& value) {
    if (value == font_)
        return;
    font_ = value;
    changed();
}

std::vector<Control*> controlsToCreate(const Control& parent) {
    std::vector<Control*> order;
    // Two passes put windowless children first, each group in its original order: windowed A,
    // windowless B, windowed C gives B, A, C.
    for (const bool windowed : {false, true}) {
        for (Control* child : parent.Controls()) {
            if (child->Windowed() == windowed && child->Peer() == nullptr)
                order.push_back(child);
        }
    }
    return order;
}

} // namespace toolkit
