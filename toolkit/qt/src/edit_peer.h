#pragma once

#include "peer_widget.h"

#include <toolkit/core_guard.h>
#include <toolkit/edit.h>

#include <QLineEdit>

namespace toolkit::qt {

// A one-line edit box's widget; what the user types becomes the control's text.
class EditPeer : public PeerWidget<QLineEdit, Edit> {
public:
    EditPeer(Edit& edit, QWidget* parent, CoreGuard& guard);

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
};

} // namespace toolkit::qt
