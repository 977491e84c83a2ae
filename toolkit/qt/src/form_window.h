#pragma once

#include <toolkit/core_guard.h>
#include <toolkit/form.h>

#include <QWidget>

namespace toolkit::qt {

// The top-level window of a form.
//
// With border style none it is a frameless window of exactly the form's bounds, which the
// window manager is told it may neither move nor resize; it stays an ordinary managed window,
// so it takes the keyboard focus and Alt+F4 and task switching work on it as on any other.
//
// Keys pressed anywhere in the window reach the form before the widget with the focus. The
// form's active control and the focus follow each other: the control's widget gets the focus
// when the form asks for it, and the form learns of the focus the user moves (Tab, a click).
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncState();
    void syncFocus();
    void focusMoved(QWidget* now);

    Form* form_;
    CoreGuard& guard_;
    // The active control whose widget was last given the focus.
    Control* focused_ = nullptr;
    QMetaObject::Connection focusWatch_;
};

} // namespace toolkit::qt
