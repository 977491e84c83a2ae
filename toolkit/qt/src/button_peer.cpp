#include "button_peer.h"

#include "conversions.h"
#include "core_guard.h"
#include "widget_sync.h"

namespace toolkit::qt {

ButtonPeer::ButtonPeer(Button& button, QWidget* parent, CoreGuard& guard)
    : QPushButton(parent), button_(&button) {
    connect(this, &QPushButton::clicked, this, [this, &guard] {
        guard.call([this] {
            if (button_ != nullptr)
                button_->Click();
        });
    });
    controlChanged(button);
    button.SetPeer(this);
}

ButtonPeer::~ButtonPeer() {
    if (button_ != nullptr)
        button_->SetPeer(nullptr);
}

void ButtonPeer::controlChanged(Control&) {
    if (button_ == nullptr)
        return;
    syncPlacement(*this, *button_);
    // A button's face keeps the system colour; only its text takes the font's.
    syncFont(*this, *button_, {QPalette::ButtonText});
    setText(toQString(button_->Caption()));
}

void ButtonPeer::controlDestroyed(Control&) {
    button_ = nullptr;
    hide();
    deleteLater();
}

} // namespace toolkit::qt
