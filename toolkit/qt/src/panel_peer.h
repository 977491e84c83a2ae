#pragma once

#include <toolkit/panel.h>

#include <QFrame>

namespace toolkit::qt {

// A panel's widget: its colour inside a raised bevel of the panel's bevel width. The widgets
// of the controls it holds are its children.
class PanelPeer : public QFrame, public ControlPeer {
public:
    PanelPeer(toolkit::Panel& panel, QWidget* parent);
    ~PanelPeer() override;

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

private:
    toolkit::Panel* panel_;
};

} // namespace toolkit::qt
