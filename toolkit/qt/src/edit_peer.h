#pragma once

#include <toolkit/edit.h>

#include <QLineEdit>

namespace toolkit::qt {

class CoreGuard;

// A one-line edit box's widget; what the user types becomes the control's text.
class EditPeer : public QLineEdit, public ControlPeer {
public:
    EditPeer(Edit& edit, QWidget* parent, CoreGuard& guard);
    ~EditPeer() override;

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

private:
    Edit* edit_;
};

} // namespace toolkit::qt
