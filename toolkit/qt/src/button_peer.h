#pragma once

#include <toolkit/button.h>

#include <QPushButton>

namespace toolkit::qt {

class CoreGuard;

// A push button's widget; a press of it is the button's Click().
class ButtonPeer : public QPushButton, public ControlPeer {
public:
    ButtonPeer(Button& button, QWidget* parent, CoreGuard& guard);
    ~ButtonPeer() override;

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

private:
    Button* button_;
};

} // namespace toolkit::qt
