#include "panel_peer.h"

#include "widget_sync.h"

namespace toolkit::qt {

PanelPeer::PanelPeer(toolkit::Panel& panel, QWidget* parent) : PeerWidget(panel, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    attach();
}

void PanelPeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    syncPlacement(*this, *control_);
    syncFont(*this, *control_, {QPalette::WindowText});
    syncBackground(*this, *control_, QPalette::Window);
    // The bevel's lit and shaded edges in the classic button-face shades, whatever the
    // panel's own colour.
    QPalette shades = palette();
    shades.setColor(QPalette::Light, Qt::white);
    shades.setColor(QPalette::Dark, QColor(160, 160, 160));
    setPalette(shades);
    setLineWidth(control_->BevelWidth());
}

} // namespace toolkit::qt
