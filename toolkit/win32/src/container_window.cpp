#include "container_window.h"

#include "graphic_peer.h"
#include "native_control.h"
#include "paint_buffer.h"
#include "text.h"

#include <toolkit/failures.h>
#include <toolkit/form.h>
#include <toolkit/panel.h>

#include <algorithm>

namespace toolkit::win32 {

namespace {

constexpr wchar_t className[] = L"DeskcarContainer";

DWORD styleOf(const Control& control, bool isForm) {
    if (!isForm)
        return WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    const auto& form = static_cast<const Form&>(control);
    return (form.BorderStyle() == BorderStyle::bsNone ? WS_POPUP : WS_OVERLAPPEDWINDOW) |
           WS_CLIPCHILDREN;
}

} // namespace

void ContainerWindow::registerClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's icon, from its resources, when it has one.
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
}

// A null parent must come with a Form, since isForm_ alone decides the later casts to Form.
// SetPeer comes last, so a refused window leaves the control with no pointer to this object.
ContainerWindow::ContainerWindow(Control& control, HWND parent, const PeerContext& context)
    : control_(&control), context_(context), isForm_(parent == nullptr) {
    const Rect b = control.BoundsRect();
    const std::wstring caption = isForm_ ? wide(static_cast<Form&>(control).Caption()) : L"";
    hwnd_ = CreateWindowExW(0, className, caption.c_str(), styleOf(control, isForm_), b.left, b.top,
                            b.width(), b.height(), parent, nullptr, context.instance, this);
    if (hwnd_ == nullptr)
        throw WindowSystemRefusal::window(GetLastError());
    control.SetPeer(this);
}

ContainerWindow::~ContainerWindow() {
    // The control outlives this object here, so it must forget its peer.
    if (control_ != nullptr)
        control_->SetPeer(nullptr);
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        // DestroyWindow sends messages before it returns. With the user data cleared, windowProc
        // hands them to the default procedure instead of to an object that is being taken apart.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void ContainerWindow::removeGraphic(GraphicPeer& peer) {
    std::erase(graphics_, &peer);
}

void ContainerWindow::removeNative(NativeControl& control) {
    std::erase(natives_, &control);
}

void ContainerWindow::invalidate(const Rect& area) {
    if (hwnd_ == nullptr || area.empty())
        return;
    const RECT r{area.left, area.top, area.right, area.bottom};
    InvalidateRect(hwnd_, &r, FALSE);
    if (context_.paintAsked != nullptr)
        *context_.paintAsked = true;
}

void ContainerWindow::syncState() {
    const Rect b = control_->BoundsRect();
    if (isForm_) {
        const DWORD style = styleOf(*control_, true);
        // styleOf never sets WS_VISIBLE, so the bit is left out of the comparison and carried over
        // in the write. Without that, a shown form would look different every time and lose its
        // visible state.
        if ((static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)) & ~WS_VISIBLE) != style) {
            const bool shown = IsWindowVisible(hwnd_);
            SetWindowLongPtrW(hwnd_, GWL_STYLE, style | (shown ? WS_VISIBLE : 0));
        }
        SetWindowTextW(hwnd_, wide(static_cast<Form&>(*control_).Caption()).c_str());
        // A borderless window's client area is its bounds; a framed one gets its frame around
        // the client area, as the design's sizes mean it.
        RECT frame{b.left, b.top, b.right, b.bottom};
        // With a frame of 8 pixels and a caption 23 pixels high, bounds of (100, 100, 500, 400)
        // become (92, 69, 508, 408), and the client area still starts at (100, 100).
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        // SWP_FRAMECHANGED makes Windows work out the frame again; a style written by
        // SetWindowLongPtrW does not take full effect without it.
        SetWindowPos(hwnd_, nullptr, frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else {
        SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width(), b.height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EnableWindow(hwnd_, control_->Enabled());
    // Shown only after the size and style are set, so the window appears in its final place.
    // IsWindowVisible also looks at the parents: a panel in a hidden form counts as not visible,
    // and ShowWindow then just sets the panel's own flag.
    if (static_cast<bool>(IsWindowVisible(hwnd_)) != control_->Visible()) {
        ShowWindow(hwnd_, control_->Visible() ? SW_SHOW : SW_HIDE);
        if (isForm_ && control_->Visible())
            SetForegroundWindow(hwnd_);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (isForm_)
        syncFocus();
}

// Needs a form, as the cast is unchecked. With no active control the form's own window gets the
// focus.
void ContainerWindow::syncFocus() {
    auto* form = static_cast<Form*>(control_);
    if (!IsWindowVisible(hwnd_))
        return;
    Control* active = form->ActiveControl();
    HWND wanted = hwnd_;
    if (active != nullptr) {
        auto* native = dynamic_cast<NativeControl*>(active->Peer());
        if (native == nullptr)
            return; // its window comes later; so does the focus
        wanted = native->hwnd();
    }
    // SetFocus comes back as a focus notification and so through focusTaken. Asking only when the
    // focus is elsewhere keeps that round from repeating.
    if (GetFocus() != wanted)
        SetFocus(wanted);
}

// A child in a panel reports to the panel's window, so the search climbs the parents until it
// meets the form. A null control means that the form itself has the focus.
void ContainerWindow::focusTaken(Control* control) {
    for (Control* c = control_; c != nullptr; c = c->Parent()) {
        if (auto* form = dynamic_cast<Form*>(c)) {
            context_.guard->call([form, control] { form->SetActiveControl(control); });
            return;
        }
    }
}

void ContainerWindow::controlChanged(Control&) {
    if (control_ != nullptr && hwnd_ != nullptr)
        syncState();
}

void ContainerWindow::controlDestroyed(Control&) {
    // This object stays alive without its control. The null control_ turns later calls away, and
    // the null hwnd_ keeps the destructor from destroying the window again.
    control_ = nullptr;
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

NativeControl* ContainerWindow::nativeFor(HWND hwnd) const {
    for (NativeControl* native : natives_) {
        // Asked through owns because one control can have several windows: a combo box also
        // answers for its drop-down list.
        if (native->owns(hwnd))
            return native;
    }
    return nullptr;
}

void ContainerWindow::paint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when there is nothing to draw with, because they mark the
    // area as painted; otherwise WM_PAINT would keep coming.
    HDC dc = BeginPaint(hwnd_, &ps);
    const RECT area = ps.rcPaint;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Everything is drawn off screen first and shown in one copy, so a frame never flickers
    // through the background.
    const int bandRows = PaintBuffer::bandRows(width, height);
    HDC buffer = control_ != nullptr && width > 0 && height > 0 && context_.paintBuffer != nullptr
                     ? context_.paintBuffer->band(dc, width, bandRows)
                     : nullptr;
    if (buffer != nullptr) {
        HBRUSH background = CreateSolidBrush(control_->Color());
        const auto* panel = dynamic_cast<const Panel*>(control_);
        // An area from 0 to 100 with bands of 40 rows is drawn as 0 to 40, 40 to 80 and 80 to 100.
        for (LONG top = area.top; top < area.bottom; top += bandRows) {
            const RECT band{area.left, top, area.right,
                            std::min<LONG>(top + bandRows, area.bottom)};
            // Lets everything below draw in client coordinates: for a band at left 50, top 80, the
            // client point (60, 85) lands on the buffer's pixel (10, 5).
            SetViewportOrgEx(buffer, -band.left, -band.top, nullptr);
            FillRect(buffer, &band, background);
            if (panel != nullptr) {
                // The whole bevel is drawn for each band, and the buffer keeps the part that falls
                // inside it. A width of 3 gives three outlines, each one pixel further in.
                RECT edge{0, 0, panel->Width(), panel->Height()};
                for (int i = 0; i < panel->BevelWidth(); ++i) {
                    DrawEdge(buffer, &edge, BDR_RAISEDINNER, BF_RECT);
                    InflateRect(&edge, -1, -1);
                }
            }
            // Drawn in the order they were added, so a later graphic covers an earlier one.
            for (GraphicPeer* graphic : graphics_)
                graphic->paint(buffer, band);
            // Back to the buffer's own origin, since BitBlt reads from (0, 0) and the next user of
            // the buffer expects no offset.
            SetViewportOrgEx(buffer, 0, 0, nullptr);
            BitBlt(dc, band.left, band.top, width, band.bottom - band.top, buffer, 0, 0, SRCCOPY);
        }
        DeleteObject(background);
    }
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK ContainerWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // This message arrives while CreateWindowExW is still running, so hwnd_ is set here for handle
    // to use before the constructor gets its result. Messages that come even earlier find no
    // object and take the default path.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<ContainerWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ContainerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT ContainerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the background as erased; paint fills it in the buffer, and erasing here would
        // bring back the flicker.
        return 1;
    case WM_PAINT:
        paint();
        return 0;
    case WM_CLOSE:
        // However the window is asked to close, the form decides.
        if (isForm_ && control_ != nullptr) {
            auto* form = static_cast<Form*>(control_);
            context_.guard->call([form] { form->Close(); });
        }
        // The default procedure is not called, because it would destroy the window without asking
        // the form.
        return 0;
    case WM_SETFOCUS:
        if (isForm_)
            focusTaken(nullptr);
        break;
    case WM_COMMAND:
        if (NativeControl* native = nativeFor(reinterpret_cast<HWND>(lParam))) {
            const UINT code = HIWORD(wParam);
            // A focus notification only moves the active control; it never reaches the control's
            // command.
            if (native->tookFocus(code)) {
                focusTaken(native->control());
                return 0;
            }
            context_.guard->call([native, code] { native->command(code); });
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (NativeControl* native = nativeFor(item->hwndItem)) {
            native->drawItem(*item);
            return TRUE;
        }
        break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        if (NativeControl* native = nativeFor(reinterpret_cast<HWND>(lParam))) {
            // A null brush falls through to the system's default colors.
            if (HBRUSH brush = native->colors(reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace toolkit::win32
