#pragma once

#include "peer_widget.h"

#include <toolkit/button.h>
#include <toolkit/core_guard.h>

#include <QPushButton>

namespace toolkit::qt {

// A push button's widget; a press of it is the button's Click().
class ButtonPeer : public PeerWidget<QPushButton, Button> {
public:
    ButtonPeer(Button& button, QWidget* parent, CoreGuard& guard);

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
};

} // namespace toolkit::qt
