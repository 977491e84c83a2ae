#pragma once

#include <toolkit/label.h>

#include <QLabel>

namespace toolkit::qt {

// A label's widget. A transparent label paints only its text, so the image beneath it shows
// through; an opaque one fills its bounds with its colour first.
class LabelPeer : public QLabel, public ControlPeer {
public:
    LabelPeer(Label& label, QWidget* parent);
    ~LabelPeer() override;

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

private:
    Label* label_;
};

} // namespace toolkit::qt
