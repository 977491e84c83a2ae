/*
 * Keeps a Qt label in step with its control, copying placement, font, colours, fill and caption at
 * each change. The plain text format shows a caption that looks like HTML literally, markup
 * included.
 */
#include "label_peer.h"

#include "conversions.h"
#include "widget_sync.h"

namespace toolkit::qt {

LabelPeer::LabelPeer(Label& label, QWidget* parent) : PeerWidget(label, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    attach();
}

void LabelPeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    syncPlacement(*this, *control_);
    syncFont(*this, *control_, {QPalette::WindowText});
    syncBackground(*this, *control_, QPalette::Window);
    setAutoFillBackground(!control_->Transparent());
    setText(toQString(control_->Caption()));
}

} // namespace toolkit::qt
