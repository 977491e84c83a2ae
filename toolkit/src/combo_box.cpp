#include <toolkit/combo_box.h>

#include <algorithm>

namespace toolkit {

ComboBox::ComboBox(Component* Owner, Control* Parent) : Control(Owner, Parent, true) {}

void ComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // An index still in range is kept, even if another item now stands there; index 2 in a new
    // list of two becomes -1.
    if (itemIndex_ >= static_cast<int>(items_.size()))
        itemIndex_ = -1;
    changed();
}

void ComboBox::SetItemIndex(int value) {
    if (value < 0 || value >= static_cast<int>(items_.size()))
        value = -1;
    if (value == itemIndex_)
        return;
    itemIndex_ = value;
    changed();
}

std::string ComboBox::Text() const {
    return itemIndex_ >= 0 ? items_[itemIndex_] : text_;
}

void ComboBox::SetText(std::string value) {
    text_ = std::move(value);
    itemIndex_ = -1;
    // There is no early exit, so among equal items the last is selected.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == text_)
            itemIndex_ = static_cast<int>(i);
    }
    changed();
}

void ComboBox::SetItemHeight(int value) {
    if (value == itemHeight_)
        return;
    itemHeight_ = value;
    changed();
}

void ComboBox::SetDropDownCount(int value) {
    value = std::max(value, 1);
    if (value == dropDownCount_)
        return;
    dropDownCount_ = value;
    changed();
}

void ComboBox::Select(int index) {
    if (!Visible() || !Enabled())
        return;
    // OnChange follows even if the index stays the same.
    SetItemIndex(index);
    if (OnChange)
        OnChange(this);
}

void ComboBox::DropDown() {
    if (Visible() && Enabled() && OnDropDown)
        OnDropDown(this);
}

} // namespace toolkit
