#pragma once

#include <toolkit/control.h>

#include <string>
#include <vector>

namespace toolkit {

// A drop-down list. With no item selected (ItemIndex -1) it shows its own text.
class ComboBox : public Control {
public:
    ComboBox(Component* Owner, Control* Parent);

    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);

    int ItemIndex() const { return itemIndex_; }
    // -1 or an index outside the items selects nothing.
    void SetItemIndex(int value);

    // The selected item's text, or the text set while nothing was selected.
    std::string Text() const;
    void SetText(std::string value);

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);

    // How many rows the open list shows before it scrolls (as many as fit on the screen, if
    // fewer do).
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value);

    // Called after the user picks an item.
    NotifyEvent OnChange;
    // What the user's pick of item `index` does.
    void Select(int index);

    // Called as the list opens, before it shows its items, so the items can be brought up to
    // date.
    NotifyEvent OnDropDown;
    // What opening the list does.
    void DropDown();

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
    std::string text_;
    int itemHeight_ = 13;
    int dropDownCount_ = 8;
};

} // namespace toolkit
