#pragma once

#include "peer_context.h"

#include <toolkit/control.h>

#include <windows.h>

#include <memory>
#include <vector>

namespace toolkit::win32 {

class GraphicPeer;
class NativeControl;

// The window of a form or a panel: it paints its background, a panel's bevel and its graphic
// controls, hosts its windowed controls as child windows, and passes their notifications on.
//
// A borderless form is a popup of exactly its bounds in device pixels; closing it in any way
// (Alt+F4 included) goes through the form's Close.
class ContainerWindow : public ControlPeer {
public:
    // A form's window when `parent` is null, else a panel's child window in `parent`.
    ContainerWindow(Control& control, HWND parent, const PeerContext& context);
    ~ContainerWindow() override;
    ContainerWindow(const ContainerWindow&) = delete;
    ContainerWindow& operator=(const ContainerWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    Control* control() const { return control_; }

    void controlChanged(Control& control) override;
    void repaint(Control&, const Rect&) override {}
    void controlDestroyed(Control& control) override;

    void addGraphic(GraphicPeer& peer) { graphics_.push_back(&peer); }
    void removeGraphic(GraphicPeer& peer);
    void addNative(NativeControl& control) { natives_.push_back(&control); }
    void removeNative(NativeControl& control);
    // Marks `area` (client pixels) for painting.
    void invalidate(const Rect& area);

    static void registerClass(HINSTANCE instance);

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint();
    NativeControl* nativeFor(HWND hwnd) const;
    void syncState();
    // The keyboard's focus where the form's active control says.
    void syncFocus();
    // A control's window took the focus: the form's active control follows.
    void focusTaken(Control* control);

    Control* control_;
    PeerContext context_;
    HWND hwnd_ = nullptr;
    bool isForm_;
    std::vector<GraphicPeer*> graphics_;
    std::vector<NativeControl*> natives_;
};

} // namespace toolkit::win32
