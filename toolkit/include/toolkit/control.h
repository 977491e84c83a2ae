#pragma once

#include <toolkit/component.h>
#include <toolkit/font.h>
#include <toolkit/types.h>

#include <vector>

namespace toolkit {

class Control;

// A backend's on-screen counterpart of a control, told when the control changes.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    // Bounds, visibility, enabled state, text or items changed.
    virtual void controlChanged(Control& control) = 0;
    // An image's picture changed in `area`; show it.
    virtual void repaint(Control& control, const Rect& area) = 0;
    virtual void controlDestroyed(Control& control) = 0;
};

// A visual control placed in a parent (the form or a panel), in pixels relative to the
// parent's client area.
//
// Graphic controls (images, labels) are drawn on their parent's surface and lie beneath the
// windowed ones (buttons, edit and combo boxes, panels); within each kind, controls stack in
// creation order.
class Control : public Component {
public:
    Control(Component* Owner, Control* Parent, bool windowed);
    ~Control() override;

    Control* Parent() const { return parent_; }
    const std::vector<Control*>& Controls() const { return children_; }
    bool Windowed() const { return windowed_; }

    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
    int Width() const { return bounds_.width(); }
    int Height() const { return bounds_.height(); }
    Rect BoundsRect() const { return bounds_; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);

    toolkit::Color Color() const { return color_; }
    void SetColor(toolkit::Color value);
    const toolkit::Font& Font() const { return font_; }
    void SetFont(const toolkit::Font& value);

    ControlPeer* Peer() const { return peer_; }
    void SetPeer(ControlPeer* peer) { peer_ = peer; }

protected:
    void changed();

private:
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    bool windowed_ = false;
    Rect bounds_;
    bool visible_ = true;
    bool enabled_ = true;
    toolkit::Color color_ = clBtnFace;
    toolkit::Font font_;
    ControlPeer* peer_ = nullptr;
};

// The controls directly under `parent` that have no peer yet, from the bottom of the stack up:
// the graphic ones, then the windowed ones, each kind in creation order. A backend whose
// window system stacks siblings in the order they are made creates their peers in this order.
std::vector<Control*> controlsToCreate(const Control& parent);

} // namespace toolkit
