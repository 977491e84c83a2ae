#include "button_peer.h"

#include "conversions.h"
#include "widget_sync.h"

namespace toolkit::qt {

ButtonPeer::ButtonPeer(Button& button, QWidget* parent, CoreGuard& guard)
    : PeerWidget(button, parent) {
    connect(this, &QPushButton::clicked, this, [this, &guard] {
        guard.call([this] {
            if (control_ != nullptr)
                control_->Click();
        });
    });
    attach();
}

void ButtonPeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    syncPlacement(*this, *control_);
    // A button's face keeps the system colour; only its text takes the font's.
    syncFont(*this, *control_, {QPalette::ButtonText});
    setText(toQString(control_->Caption()));
}

} // namespace toolkit::qt
