#include "combo_box_peer.h"

#include "conversions.h"
#include "widget_sync.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace toolkit::qt {

namespace {

// The box's parts at the sizes the design was drawn for, whatever the screen's dots per inch:
// the pane is laid out in device pixels, and a style that grows the drop-down button and the
// frame with the desktop's DPI (Xft.dpi: 192) leaves the 105-pixel box room for "Choose a p".
class DesignSizedComboStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || combo == nullptr)
            return QProxyStyle::subControlRect(control, option, part, widget);
        constexpr int button = 16;
        const QRect r = combo->rect;
        const int margin = combo->frame ? 3 : 0;
        const int buttonMargin = combo->frame ? 2 : 0;
        QRect rect = r;
        if (part == SC_ComboBoxArrow)
            rect = QRect(r.x() + r.width() - buttonMargin - button, r.y() + buttonMargin, button,
                         r.height() - 2 * buttonMargin);
        else if (part == SC_ComboBoxEditField)
            rect = QRect(r.x() + margin, r.y() + margin, r.width() - 2 * margin - button,
                         r.height() - 2 * margin);
        return visualRect(combo->direction, r, rect);
    }
};

} // namespace

QStyle* withDesignSizedComboBoxes(QStyle* base) {
    return new DesignSizedComboStyle(base);
}

ComboBoxPeer::ComboBoxPeer(ComboBox& combo, QWidget* parent, CoreGuard& guard)
    : PeerWidget(combo, parent), guard_(guard) {
    // An editable box draws its text on the control's colour, which a plain drop-down list
    // would paint in the button's; typing stays off.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this, &guard](int index) {
        guard.call([this, index] {
            if (control_ != nullptr)
                control_->Select(index);
        });
    });
    attach();
}

void ComboBoxPeer::controlChanged(Control&) {
    if (control_ == nullptr)
        return;
    // Only the user's picks are reported to the control, not the changes it makes itself.
    const QSignalBlocker quiet(this);
    syncPlacement(*this, *control_);
    syncFont(*this, *control_, {QPalette::Text});
    syncBackground(*this, *control_, QPalette::Base);
    view()->setPalette(palette());
    // Qt shortens the list itself where the screen has no room for all of it.
    setMaxVisibleItems(control_->DropDownCount());

    if (control_->Items() != items_ || control_->ItemHeight() != itemHeight_) {
        items_ = control_->Items();
        itemHeight_ = control_->ItemHeight();
        clear();
        for (const std::string& item : items_)
            addItem(toQString(item));
        for (int i = 0; i < count(); ++i)
            setItemData(i, QSize(0, itemHeight_), Qt::SizeHintRole);
    }
    setCurrentIndex(control_->ItemIndex());
    const QString text = toQString(control_->Text());
    if (currentText() != text)
        setEditText(text);
    // A text wider than the box shows its start, the port's name.
    lineEdit()->setCursorPosition(0);
}

void ComboBoxPeer::showPopup() {
    guard_.call([this] {
        if (control_ != nullptr)
            control_->DropDown();
    });
    QComboBox::showPopup();
    // With nothing picked, the list taking the focus would make its first item current
    // without showing it, and the first Down would then go to the second.
    if (currentIndex() < 0)
        view()->setCurrentIndex(QModelIndex());
    // Items may be wider than the box: the list grows to show them whole, and the box keeps
    // the size the design gave it.
    // (The items' size hints give only their height.)
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, view()->fontMetrics().horizontalAdvance(itemText(i)));
    QWidget* list = view()->window();
    constexpr int textMargins = 8;
    const int wanted = widest + textMargins + view()->verticalScrollBar()->width() +
                       2 * view()->frameWidth() + (list->width() - view()->width());
    if (wanted > list->width())
        list->resize(wanted, list->height());
}

bool ComboBoxPeer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && isEnabled()) {
        // Open on the release: a list opened by the press would close on the release that
        // follows it outside the list.
        if (event->type() == QEvent::MouseButtonRelease)
            showPopup();
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace toolkit::qt
