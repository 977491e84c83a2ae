#include "form_window.h"

#include "conversions.h"
#include "held_keys.h"
#include "widget_sync.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <optional>

namespace toolkit::qt {

namespace {

// The keys a form can tell apart; the rest are left to the widgets.
std::optional<KeyCode> keyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<KeyCode>(key);
    switch (key) {
    case Qt::Key_Escape:
        return vkEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vkReturn;
    case Qt::Key_Space:
        return vkSpace;
    case Qt::Key_Up:
        return vkUp;
    case Qt::Key_Down:
        return vkDown;
    default:
        return std::nullopt;
    }
}

} // namespace

FormWindow::FormWindow(Form& form, CoreGuard& guard) : form_(&form), guard_(guard) {
    setAutoFillBackground(true);
    syncState();
    form.SetPeer(this);
    // The application's filter sees a key before the widget it is for, whichever that is.
    qApp->installEventFilter(this);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { focusMoved(now); });
}

FormWindow::~FormWindow() {
    // QWidget's destructor, which runs after this one, moves the focus off the children it
    // deletes: neither the filter nor the watch may reach this window then.
    qApp->removeEventFilter(this);
    disconnect(focusWatch_);
    if (form_ != nullptr)
        form_->SetPeer(nullptr);
}

void FormWindow::syncState() {
    const bool borderless = form_->BorderStyle() == BorderStyle::bsNone;
    const Qt::WindowFlags flags = borderless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window;
    if (windowFlags() != flags) {
        // New flags recreate the native window, which leaves it hidden.
        const bool shown = isVisible();
        setWindowFlags(flags);
        if (shown)
            show();
    }
    setWindowTitle(toQString(form_->Caption()));

    const Rect bounds = form_->BoundsRect();
    if (borderless) {
        setFixedSize(bounds.width(), bounds.height());
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(bounds.width(), bounds.height());
    }
    move(bounds.left, bounds.top);

    setEnabled(form_->Enabled());
    syncFont(*this, *form_, {QPalette::WindowText});
    syncBackground(*this, *form_, QPalette::Window);
}

void FormWindow::syncFocus() {
    Control* active = form_->ActiveControl();
    if (active == focused_)
        return;
    auto* widget = active != nullptr ? dynamic_cast<QWidget*>(active->Peer()) : nullptr;
    if (active != nullptr && widget == nullptr)
        return; // its widget comes later; so does the focus
    focused_ = active;
    if (widget != nullptr)
        widget->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

namespace {

// The control below `parent` whose widget is `widget`, or null.
Control* controlOf(Control& parent, const QWidget* widget) {
    for (Control* child : parent.Controls()) {
        if (dynamic_cast<QWidget*>(child->Peer()) == widget)
            return child;
        if (Control* found = controlOf(*child, widget))
            return found;
    }
    return nullptr;
}

} // namespace

void FormWindow::focusMoved(QWidget* now) {
    if (form_ == nullptr || now == nullptr || now->window() != this)
        return;
    // A widget's own parts (a drop-down list's text box) stand for the widget.
    Control* control = nullptr;
    for (const QWidget* w = now; w != nullptr && w != this && control == nullptr;
         w = w->parentWidget())
        control = controlOf(*form_, w);
    focused_ = control;
    guard_.call([this, control] { form_->SetActiveControl(control); });
}

void FormWindow::controlChanged(Control&) {
    if (form_ == nullptr)
        return;
    syncState();
    if (isVisible() != form_->Visible())
        setVisible(form_->Visible());
    syncFocus();
}

void FormWindow::controlDestroyed(Control&) {
    form_ = nullptr;
    hide();
    deleteLater();
}

void FormWindow::closeEvent(QCloseEvent* event) {
    if (form_ == nullptr) {
        event->accept();
        return;
    }
    // Form::Close runs the close handler and, if the form does close, hides this window
    // through controlChanged; Qt must not close anything behind the form's back.
    event->ignore();
    guard_.call([this] { form_->Close(); });
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || form_ == nullptr)
        return false;
    // A key event travels from the focus widget up to its window, through this filter at
    // each step; the form sees it once, at the first. Keys for other windows (an open
    // drop-down list, a message box) are theirs.
    QWidget* first = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : this;
    if (watched != first || first->window() != this)
        return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    const std::optional<KeyCode> key = keyCodeOf(*keyEvent);
    if (!key)
        return false;
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    const ShiftState shift{modifiers.testFlag(Qt::ShiftModifier),
                           modifiers.testFlag(Qt::ControlModifier),
                           modifiers.testFlag(Qt::AltModifier)};
    return !keyGoesOn(*form_, *key, shift, HeldKeys::repeats(*keyEvent), guard_);
}

} // namespace toolkit::qt
