#include "panel_peer.h"

#include "widget_sync.h"

namespace toolkit::qt {

PanelPeer::PanelPeer(toolkit::Panel& panel, QWidget* parent) : QFrame(parent), panel_(&panel) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    controlChanged(panel);
    panel.SetPeer(this);
}

PanelPeer::~PanelPeer() {
    if (panel_ != nullptr)
        panel_->SetPeer(nullptr);
}

void PanelPeer::controlChanged(Control&) {
    if (panel_ == nullptr)
        return;
    syncPlacement(*this, *panel_);
    syncFont(*this, *panel_, {QPalette::WindowText});
    syncBackground(*this, *panel_, QPalette::Window);
    // The bevel's lit and shaded edges in the classic button-face shades, whatever the
    // panel's own colour.
    QPalette shades = palette();
    shades.setColor(QPalette::Light, Qt::white);
    shades.setColor(QPalette::Dark, QColor(160, 160, 160));
    setPalette(shades);
    setLineWidth(panel_->BevelWidth());
}

void PanelPeer::controlDestroyed(Control&) {
    panel_ = nullptr;
    hide();
    deleteLater();
}

} // namespace toolkit::qt
