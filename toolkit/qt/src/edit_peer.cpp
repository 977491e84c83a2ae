#include "edit_peer.h"

#include "conversions.h"
#include "core_guard.h"
#include "widget_sync.h"

namespace toolkit::qt {

EditPeer::EditPeer(Edit& edit, QWidget* parent, CoreGuard& guard)
    : QLineEdit(parent), edit_(&edit) {
    connect(this, &QLineEdit::textEdited, this, [this, &guard](const QString& text) {
        guard.call([this, text] {
            if (edit_ != nullptr)
                edit_->SetText(text.toStdString());
        });
    });
    controlChanged(edit);
    edit.SetPeer(this);
}

EditPeer::~EditPeer() {
    if (edit_ != nullptr)
        edit_->SetPeer(nullptr);
}

void EditPeer::controlChanged(Control&) {
    if (edit_ == nullptr)
        return;
    syncPlacement(*this, *edit_);
    syncFont(*this, *edit_, {QPalette::Text});
    syncBackground(*this, *edit_, QPalette::Base);
    // Setting the text the box already shows would move the user's cursor to its end.
    const QString text = toQString(edit_->Text());
    if (this->text() != text)
        setText(text);
}

void EditPeer::controlDestroyed(Control&) {
    edit_ = nullptr;
    hide();
    deleteLater();
}

} // namespace toolkit::qt
