#pragma once

#include "peer_widget.h"

#include <toolkit/combo_box.h>
#include <toolkit/core_guard.h>

#include <QComboBox>
#include <QStyle>
#include <string>
#include <vector>

namespace toolkit::qt {

// A drop-down list's widget. Its text box shows the control's text but takes no typing: the
// user can only pick one of the items, which is the control's Select(index). The box and its
// list take the control's colour; the drop-down button keeps the system's.
class ComboBoxPeer : public PeerWidget<QComboBox, ComboBox> {
public:
    ComboBoxPeer(ComboBox& combo, QWidget* parent, CoreGuard& guard);

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}

    // The control brings its items up to date before the list shows them.
    void showPopup() override;

protected:
    // A click in the text box opens the list, as there is nothing to type there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CoreGuard& guard_;
    std::vector<std::string> items_;
    int itemHeight_ = -1;
};

// `base` (taken over) with drop-down lists whose parts keep the design's sizes at any DPI.
QStyle* withDesignSizedComboBoxes(QStyle* base);

} // namespace toolkit::qt
