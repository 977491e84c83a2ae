#include "edit_peer.h"

#include "conversions.h"
#include "widget_sync.h"

namespace toolkit::qt {

EditPeer::EditPeer(Edit& edit, QWidget* parent, CoreGuard& guard) : PeerWidget(edit, parent) {
    connect(this, &QLineEdit::textEdited, this, [this, &guard](const QString& text) {
        guard.call([this, text] {
            if (control_ != nullptr)
                control_->SetText(text.toStdString());
        });
    });
    attach();
}

void EditPeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    syncPlacement(*this, *control_);
    syncFont(*this, *control_, {QPalette::Text});
    syncBackground(*this, *control_, QPalette::Base);
    // Setting the text the box already shows would move the user's cursor to its end.
    const QString text = toQString(control_->Text());
    if (this->text() != text)
        setText(text);
}

} // namespace toolkit::qt
