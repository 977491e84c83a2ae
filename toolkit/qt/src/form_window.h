#pragma once

#include <toolkit/form.h>

#include <QWidget>

namespace toolkit::qt {

class CoreGuard;

// The top-level window of a form.
//
// With border style none it is a frameless window of exactly the form's bounds, which the
// window manager is told it may neither move nor resize; it stays an ordinary managed window,
// so it takes the keyboard focus and Alt+F4 and task switching work on it as on any other.
class FormWindow : public QWidget, public ControlPeer {
public:
    FormWindow(Form& form, CoreGuard& guard);
    ~FormWindow() override;

    // Visibility included; the constructor leaves the window hidden until its controls have
    // their widgets.
    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

protected:
    // However the window is asked to close (Alt+F4, the window manager), the form decides.
    void closeEvent(QCloseEvent* event) override;

private:
    void syncState();

    Form* form_;
    CoreGuard& guard_;
};

} // namespace toolkit::qt
