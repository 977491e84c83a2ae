#include "form_window.h"

#include "conversions.h"
#include "core_guard.h"
#include "widget_sync.h"

#include <QCloseEvent>

namespace toolkit::qt {

FormWindow::FormWindow(Form& form, CoreGuard& guard) : form_(&form), guard_(guard) {
    setAutoFillBackground(true);
    syncState();
    form.SetPeer(this);
}

FormWindow::~FormWindow() {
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

void FormWindow::controlChanged(Control&) {
    if (form_ == nullptr)
        return;
    syncState();
    if (isVisible() != form_->Visible())
        setVisible(form_->Visible());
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

} // namespace toolkit::qt
