#include "native_control.h"

#include "container_window.h"
#include "text.h"

#include <toolkit/failures.h>

#include <commctrl.h>

#include <algorithm>

namespace toolkit::win32 {

NativeControl::NativeControl(Control& control, ContainerWindow& container,
                             const wchar_t* windowClass, DWORD style, const PeerContext& context)
    : control_(&control), container_(container) {
    const Rect b = control.BoundsRect();
    hwnd_ = CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | style,
                            b.left, b.top, b.width(), b.height(), container.hwnd(), nullptr,
                            context.instance, nullptr);
    if (hwnd_ == nullptr)
        throw WindowSystemRefusal::control(GetLastError());
    // Later controls stack above earlier ones.
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Joined only once the window exists, so a refusal leaves no dead entry in the container's
    // list.
    container.addNative(*this);
}

NativeControl::~NativeControl() {
    if (control_ != nullptr)
        control_->SetPeer(nullptr);
    container_.removeNative(*this);
    // The window may already be gone, because Windows destroys child windows together with their
    // parent.
    if (hwnd_ != nullptr && IsWindow(hwnd_))
        DestroyWindow(hwnd_);
}

int NativeControl::windowHeight() const {
    return control_->Height();
}

void NativeControl::controlChanged(Control&) {
    if (control_ == nullptr || hwnd_ == nullptr)
        return;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.handle(control_->Font())),
                 FALSE);
    syncContent();
    // After the content: a drop-down list takes its dropped height from the window's, less its
    // box's, as the box is when the window is sized.
    const Rect b = control_->BoundsRect();
    SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width(), windowHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(hwnd_, control_->Enabled());
    ShowWindow(hwnd_, control_->Visible() ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The control is forgotten and the container's entry removed before DestroyWindow, so messages
// sent during the destruction no longer find this peer. The null hwnd_ then tells the destructor
// that nothing is left to destroy.
void NativeControl::controlDestroyed(Control&) {
    control_ = nullptr;
    container_.removeNative(*this);
    if (hwnd_ != nullptr && IsWindow(hwnd_))
        DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

// BS_NOTIFY makes the button report focus changes too, which it otherwise keeps to itself.
ButtonPeer::ButtonPeer(Button& button, ContainerWindow& container, const PeerContext& context)
    : NativeControl(button, container, L"BUTTON", BS_PUSHBUTTON | BS_NOTIFY, context) {
    // Called here and not in the base constructor, where the virtual syncContent and windowHeight
    // would not yet reach this class.
    controlChanged(button);
    button.SetPeer(this);
}

void ButtonPeer::syncContent() {
    SetWindowTextW(hwnd_, wide(static_cast<Button*>(control_)->Caption()).c_str());
}

void ButtonPeer::command(UINT code) {
    // With BS_NOTIFY other codes arrive as well, and only a click may count as one.
    if (code == BN_CLICKED && control_ != nullptr)
        static_cast<Button*>(control_)->Click();
}

// CBS_HASSTRINGS makes the window keep its own copy of each string, even though drawItem does the
// drawing.
ComboBoxPeer::ComboBoxPeer(ComboBox& combo, ContainerWindow& container, const PeerContext& context)
    : NativeControl(combo, container, L"COMBOBOX",
                    CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, context) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // The drop-down list is a window of its own, and its color messages carry its handle, so owns
    // has to know it.
    if (GetComboBoxInfo(hwnd_, &info))
        list_ = info.hwndList;
    controlChanged(combo);
    combo.SetPeer(this);
}

ComboBoxPeer::~ComboBoxPeer() {
    if (brush_ != nullptr)
        DeleteObject(brush_);
}

bool ComboBoxPeer::owns(HWND hwnd) const {
    // list_ can be null when the query above fails, and a null handle must not match it.
    return hwnd != nullptr && (hwnd == hwnd_ || hwnd == list_);
}

bool ComboBoxPeer::listOpen() const {
    return hwnd_ != nullptr && SendMessageW(hwnd_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

int ComboBoxPeer::windowHeight() const {
    // A list without common controls 6 drops as far as its window reaches: the control's
    // rows of its item height below the box. Windows moves it above the box, or shortens it,
    // where the screen has no room below.
    const auto* combo = static_cast<const ComboBox*>(control_);
    return combo->Height() + combo->DropDownCount() * combo->ItemHeight() + 2;
}

void ComboBoxPeer::syncContent() {
    const auto* combo = static_cast<const ComboBox*>(control_);
    if (combo->Items() != items_ || combo->ItemHeight() != itemHeight_) {
        items_ = combo->Items();
        itemHeight_ = combo->ItemHeight();
        SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : items_)
            SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
        SendMessageW(hwnd_, CB_SETITEMHEIGHT, 0, itemHeight_);
        // Items may be wider than the box: the list grows to show them whole ("COM9 — Any
        // smartphone (keypad page)"), and the box keeps the size the design gave it.
        int widest = 0;
        if (HDC dc = GetDC(hwnd_); dc != nullptr) {
            HGDIOBJ old = SelectObject(dc, font_.handle(combo->Font()));
            for (const std::string& item : items_) {
                const std::wstring shown = wide(item);
                SIZE size{};
                if (GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size))
                    widest = std::max(widest, static_cast<int>(size.cx));
            }
            SelectObject(dc, old);
            ReleaseDC(hwnd_, dc);
        }
        // The text's 2-pixel inset of drawItem, a margin, the frame, and a scroll bar should the
        // screen be too short for every row.
        const int wanted =
            widest + 2 + 6 + 2 * GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXVSCROLL);
        SendMessageW(hwnd_, CB_SETDROPPEDWIDTH,
                     static_cast<WPARAM>(std::max(wanted, combo->Width())), 0);
    }
    // With common controls 6 the list's rows are set by message, not by the window's height.
    SendMessageW(hwnd_, CB_SETMINVISIBLE, static_cast<WPARAM>(combo->DropDownCount()), 0);
    // The box's field is as high as the design's box, less its 3-pixel frame above and below,
    // not as high as its font would make it.
    const int fieldHeight = std::max(1, combo->Height() - 6);
    if (SendMessageW(hwnd_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0) != fieldHeight)
        SendMessageW(hwnd_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), fieldHeight);
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo->ItemIndex()), 0);
}

void ComboBoxPeer::command(UINT code) {
    if (control_ == nullptr)
        return;
    if (code == CBN_DROPDOWN) {
        static_cast<ComboBox*>(control_)->DropDown();
        return;
    }
    // Sent when the user accepts a choice; a list closed without one sends another code, and the
    // control keeps its selection.
    if (code != CBN_SELENDOK)
        return;
    const auto index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL answers -1 when nothing is picked.
    if (index >= 0)
        static_cast<ComboBox*>(control_)->Select(index);
}

// The brush is kept between messages and remains this peer's to delete, as Windows only borrows
// it. It is made again when the control's color changes.
HBRUSH ComboBoxPeer::brush() {
    if (brush_ == nullptr || brushColor_ != control_->Color()) {
        if (brush_ != nullptr)
            DeleteObject(brush_);
        brushColor_ = control_->Color();
        brush_ = CreateSolidBrush(brushColor_);
    }
    return brush_;
}

HBRUSH ComboBoxPeer::colors(HDC dc) {
    if (control_ == nullptr)
        return nullptr;
    SetTextColor(dc, control_->Font().Color);
    SetBkColor(dc, control_->Color());
    return brush();
}

void ComboBoxPeer::drawItem(const DRAWITEMSTRUCT& item) {
    if (control_ == nullptr)
        return;
    const auto* combo = static_cast<const ComboBox*>(control_);
    // The box's own field with nothing picked shows the control's text.
    const int index = static_cast<int>(item.itemID);
    // With nothing picked, itemID is all ones and the cast makes it -1. The upper bound covers a
    // control whose list has become shorter than the window's.
    const std::string text = index >= 0 && index < static_cast<int>(combo->Items().size())
                                 ? combo->Items()[static_cast<std::size_t>(index)]
                                 : combo->Text();
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT r = item.rcItem;
    FillRect(item.hDC, &r, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : brush());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : combo->Font().Color);
    HGDIOBJ old = SelectObject(item.hDC, font_.handle(combo->Font()));
    // Moved after the fill, so the background still reaches the left edge and only the text is
    // indented.
    r.left += 2;
    const std::wstring shown = wide(text);
    DrawTextW(item.hDC, shown.c_str(), static_cast<int>(shown.size()), &r,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, old);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &item.rcItem);
}

EditPeer::EditPeer(Edit& edit, ContainerWindow& container, const PeerContext& context)
    : NativeControl(edit, container, L"EDIT", WS_BORDER | ES_AUTOHSCROLL, context) {
    controlChanged(edit);
    edit.SetPeer(this);
}

// The control's Text is the source: each controlChanged writes it over what the window holds.
void EditPeer::syncContent() {
    SetWindowTextW(hwnd_, wide(static_cast<Edit*>(control_)->Text()).c_str());
}

} // namespace toolkit::win32
