#include "label_peer.h"

#include "conversions.h"
#include "widget_sync.h"

namespace toolkit::qt {

LabelPeer::LabelPeer(Label& label, QWidget* parent) : QLabel(parent), label_(&label) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controlChanged(label);
    label.SetPeer(this);
}

LabelPeer::~LabelPeer() {
    if (label_ != nullptr)
        label_->SetPeer(nullptr);
}

void LabelPeer::controlChanged(Control&) {
    if (label_ == nullptr)
        return;
    syncPlacement(*this, *label_);
    syncFont(*this, *label_, {QPalette::WindowText});
    syncBackground(*this, *label_, QPalette::Window);
    setAutoFillBackground(!label_->Transparent());
    setText(toQString(label_->Caption()));
}

void LabelPeer::controlDestroyed(Control&) {
    label_ = nullptr;
    hide();
    deleteLater();
}

} // namespace toolkit::qt
