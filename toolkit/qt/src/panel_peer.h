#pragma once

#include "peer_widget.h"

#include <toolkit/panel.h>

#include <QFrame>

namespace toolkit::qt {

// A panel's widget: its colour inside a raised bevel of the panel's bevel width. The widgets
// of the controls it holds are its children.
class PanelPeer : public PeerWidget<QFrame, toolkit::Panel> {
public:
    PanelPeer(toolkit::Panel& panel, QWidget* parent);

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
};

} // namespace toolkit::qt
