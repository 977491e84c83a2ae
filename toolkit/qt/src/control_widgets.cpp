/*
 * Walks a control tree depth first, matching each control's runtime type to a peer widget and
 * recursing only into panels.
 */
#include "control_widgets.h"

#include "button_peer.h"
#include "combo_box_peer.h"
#include "edit_peer.h"
#include "image_peer.h"
#include "label_peer.h"
#include "panel_peer.h"

namespace toolkit::qt {

namespace {

void createWidget(Control& control, QWidget& parentWidget, CoreGuard& guard) {
    // The first matching cast wins, so a class derived from another tested here must come before
    // it; a control matching none gets no widget.
    if (auto* image = dynamic_cast<Image*>(&control)) {
        new ImagePeer(*image, &parentWidget);
    } else if (auto* label = dynamic_cast<Label*>(&control)) {
        new LabelPeer(*label, &parentWidget);
    } else if (auto* button = dynamic_cast<Button*>(&control)) {
        new ButtonPeer(*button, &parentWidget, guard);
    } else if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
        new ComboBoxPeer(*combo, &parentWidget, guard);
    } else if (auto* edit = dynamic_cast<Edit*>(&control)) {
        new EditPeer(*edit, &parentWidget, guard);
    } else if (auto* panel = dynamic_cast<Panel*>(&control)) {
        auto* widget = new PanelPeer(*panel, &parentWidget);
        // The panel's widget must exist first, as its children are created inside it.
        createControlWidgets(*panel, *widget, guard);
    }
}

} // namespace

void createControlWidgets(Control& parent, QWidget& parentWidget, CoreGuard& guard) {
    // List order becomes stacking order: the last sibling ends up on top.
    for (Control* child : controlsToCreate(parent))
        createWidget(*child, parentWidget, guard);
}

} // namespace toolkit::qt
