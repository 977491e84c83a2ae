#pragma once

#include "gdi_font.h"
#include "peer_context.h"

#include <toolkit/button.h>
#include <toolkit/combo_box.h>
#include <toolkit/edit.h>

#include <windows.h>

#include <string>
#include <vector>

namespace toolkit::win32 {

class ContainerWindow;

// A windowed control as the system's own child window (BUTTON, COMBOBOX, EDIT), with the
// control's font and, where the control asks for them, its colours.
class NativeControl : public ControlPeer {
public:
    ~NativeControl() override;
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

    // Whether `hwnd` is this control's window or one of its parts.
    virtual bool owns(HWND hwnd) const { return hwnd != nullptr && hwnd == hwnd_; }
    // A notification (BN_CLICKED, CBN_SELENDOK, ...) from the window.
    virtual void command(UINT) {}
    // Whether a notification says the window took the keyboard's focus.
    virtual bool tookFocus(UINT code) const = 0;
    // The brush and text colours for a WM_CTLCOLOR message, or null for the system's own.
    virtual HBRUSH colors(HDC) { return nullptr; }
    // Draws an item of an owner-drawn control (WM_DRAWITEM).
    virtual void drawItem(const DRAWITEMSTRUCT&) {}
    // Whether the control's drop-down list is open.
    virtual bool listOpen() const { return false; }

    HWND hwnd() const { return hwnd_; }
    Control* control() const { return control_; }

protected:
    NativeControl(Control& control, ContainerWindow& container, const wchar_t* windowClass,
                  DWORD style, const PeerContext& context);
    // Brings the window's own state (text, items) in line with the control's.
    virtual void syncContent() {}
    // The window's height for the control's; a drop-down list's window includes its list.
    virtual int windowHeight() const;

    Control* control_;
    ContainerWindow& container_;
    HWND hwnd_ = nullptr;
    GdiFont font_;
};

class ButtonPeer final : public NativeControl {
public:
    ButtonPeer(Button& button, ContainerWindow& container, const PeerContext& context);
    void command(UINT code) override;
    bool tookFocus(UINT code) const override { return code == BN_SETFOCUS; }

private:
    void syncContent() override;
};

// A drop-down list, drawn by the program, so that it shows the control's own text while
// nothing is picked and its items in the control's colours. A click anywhere on it opens the
// list; it takes no typing.
class ComboBoxPeer final : public NativeControl {
public:
    ComboBoxPeer(ComboBox& combo, ContainerWindow& container, const PeerContext& context);
    ~ComboBoxPeer() override;
    bool owns(HWND hwnd) const override;
    void command(UINT code) override;
    bool tookFocus(UINT code) const override { return code == CBN_SETFOCUS; }
    HBRUSH colors(HDC dc) override;
    void drawItem(const DRAWITEMSTRUCT& item) override;
    bool listOpen() const override;

private:
    void syncContent() override;
    int windowHeight() const override;
    HBRUSH brush();

    HWND list_ = nullptr;
    HBRUSH brush_ = nullptr;
    Color brushColor_ = 0;
    std::vector<std::string> items_;
    int itemHeight_ = -1;
};

class EditPeer final : public NativeControl {
public:
    EditPeer(Edit& edit, ContainerWindow& container, const PeerContext& context);
    bool tookFocus(UINT code) const override { return code == EN_SETFOCUS; }

private:
    void syncContent() override;
};

} // namespace toolkit::win32
