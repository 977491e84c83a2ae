#pragma once

#include <toolkit/control.h>

#include <QWidget>

namespace toolkit::qt {

// The part every control's widget shares: the link to its control, which either side may
// break first. The control can be destroyed while Qt still holds the widget, so the widget
// forgets the control and lets Qt delete it later; a widget deleted first tells the control.
template <class Widget, class ControlType> class PeerWidget : public Widget, public ControlPeer {
public:
    ~PeerWidget() override {
        if (control_ != nullptr)
            control_->SetPeer(nullptr);
    }

    void controlDestroyed(Control&) override {
        control_ = nullptr;
        this->hide();
        this->deleteLater();
    }

protected:
    PeerWidget(ControlType& control, QWidget* parent) : Widget(parent), control_(&control) {}

    // Called last in the derived constructor, once the widget is set up, so that the first
    // sync and any call from the control reach the whole widget.
    void attach() {
        controlChanged(*control_);
        control_->SetPeer(this);
    }

    // Null once the control is destroyed.
    ControlType* control_;
};

} // namespace toolkit::qt
