#pragma once

#include "peer_widget.h"

#include <toolkit/label.h>

#include <QLabel>

namespace toolkit::qt {

// A label's widget. A transparent label paints only its text, so the image beneath it shows
// through; an opaque one fills its bounds with its colour first.
class LabelPeer : public PeerWidget<QLabel, Label> {
public:
    LabelPeer(Label& label, QWidget* parent);

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
};

} // namespace toolkit::qt
