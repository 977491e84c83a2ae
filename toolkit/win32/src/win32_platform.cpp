#include "container_window.h"
#include "gdi_font.h"
#include "graphic_peer.h"
#include "kept_values.h"
#include "native_control.h"
#include "paint_buffer.h"
#include "peer_context.h"
#include "tcp_server.h"
#include "text.h"

#include <toolkit/catalogue.h>
#include <toolkit/core_guard.h>
#include <toolkit/form.h>
#include <toolkit/panel.h>
#include <toolkit/timer.h>
#include <toolkit/win32/win32_platform.h>

#include <mmsystem.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace toolkit::win32 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr wchar_t timerClassName[] = L"DeskcarTimers";
constexpr wchar_t boxTitle[] = L"deskcar";
// How long after a look that found the queue empty another look, from a tick the main loop
// runs, is left to that loop: long enough for a tick's own work, short enough that a handler
// that spins on processing messages still sees them every millisecond.
constexpr auto queueLookRest = std::chrono::milliseconds(1);

// The pixels under the pane, as the screen's device context holds them before any window of
// the program is shown: the virtual screen, whatever monitors lie there, black where none
// does. Only the pane's: what the program holds does not grow with the screen. They cross in
// bands: a DIB of the whole pane beside the canvas would double the moment's memory.
Canvas takeSnapshot(int width, int height) {
    constexpr int bandRows = 64;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    std::uint32_t* pixels = nullptr;
    HBITMAP bitmap = createCanvasDib(screen, width, std::min(height, bandRows), pixels);
    Canvas canvas(width, height);
    if (bitmap != nullptr) {
        // Into the picture the canvas then takes over: one written row by row would first
        // spread its colour over all of it.
        std::vector<Color> picture(static_cast<std::size_t>(width) * height);
        HGDIOBJ old = SelectObject(memory, bitmap);
        for (int top = 0; top < height; top += bandRows) {
            const int rows = std::min(bandRows, height - top);
            BitBlt(memory, 0, 0, width, rows, screen, 0, top, SRCCOPY);
            GdiFlush();
            for (int y = 0; y < rows; ++y) {
                Color* line = picture.data() + static_cast<std::size_t>(top + y) * width;
                const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * width;
                for (int x = 0; x < width; ++x)
                    line[x] = canvasPixel(from[x]);
            }
        }
        canvas = Canvas(width, height, std::move(picture));
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return canvas;
}

BOOL CALLBACK leaveOutMonitor(HMONITOR, HDC, LPRECT area, LPARAM region) {
    HRGN monitor = CreateRectRgnIndirect(area);
    CombineRgn(reinterpret_cast<HRGN>(region), reinterpret_cast<HRGN>(region), monitor, RGN_DIFF);
    DeleteObject(monitor);
    return TRUE;
}

// The parts of the pane that no monitor shows.
std::vector<Rect> uncoveredParts(int width, int height) {
    HRGN left = CreateRectRgn(0, 0, width, height);
    EnumDisplayMonitors(nullptr, nullptr, leaveOutMonitor, reinterpret_cast<LPARAM>(left));
    std::vector<Rect> parts;
    const DWORD size = GetRegionData(left, 0, nullptr);
    std::vector<char> data(size);
    if (size > 0 && GetRegionData(left, size, reinterpret_cast<RGNDATA*>(data.data())) == size) {
        const auto* region = reinterpret_cast<const RGNDATA*>(data.data());
        const auto* rects = reinterpret_cast<const RECT*>(region->Buffer);
        for (DWORD i = 0; i < region->rdh.nCount; ++i)
            parts.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    }
    DeleteObject(left);
    return parts;
}

} // namespace

struct Win32Platform::Impl {
    Impl() {
        context.instance = GetModuleHandleW(nullptr);
        context.guard = &guard;
        context.paintBuffer = &paintBuffer;
        context.paintAsked = &paintAsked;
        ContainerWindow::registerClass(context.instance);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = timerProc;
        wc.hInstance = context.instance;
        wc.lpszClassName = timerClassName;
        RegisterClassExW(&wc);
        // A message-only window owns the timers, so their ticks reach it from any loop, a
        // message box's too.
        timerWindow = CreateWindowExW(0, timerClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      context.instance, this);
        SetWindowLongPtrW(timerWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        timeBeginPeriod(1);
    }

    ~Impl() {
        timeEndPeriod(1);
        // Children before their containers: a container's window takes its children's with it.
        natives.clear();
        graphics.clear();
        for (auto it = containers.rbegin(); it != containers.rend(); ++it)
            it->reset();
        DestroyWindow(timerWindow);
    }

    static LRESULT CALLBACK timerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr && message == WM_TIMER) {
            const auto found = self->timers.find(wParam);
            if (self->boxesOpen > 0 && found != self->timers.end()) {
                Timer* timer = found->second.timer;
                self->guard.call([timer] { timer->Tick(); });
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // A timer's ticks are the loops' own business, not the window system's: a window timer's
    // tick costs a wake of its own and a message, each a round trip to Wine's server, where a
    // wait that ends when the next tick is due costs one for all the ticks due then.
    struct Scheduled {
        Timer* timer = nullptr;
        bool armed = false;
        Clock::time_point due{};
        Clock::duration interval{};
    };

    // The first tick of a timer armed now. A timer whose interval is a multiple of a running
    // one's (or the other way round) ticks on that one's beat: its first tick comes up to one
    // beat later than a full interval, never earlier, and from then on the two wake the loop
    // together (the serial link's 10 ms poll and a drive's 20 ms frames).
    Clock::time_point firstDue(UINT_PTR id, Clock::duration interval) const {
        Clock::time_point due = Clock::now() + interval;
        const Scheduled* partner = nullptr;
        Clock::duration beat{};
        for (const auto& [otherId, other] : timers) {
            if (otherId == id || !other.armed)
                continue;
            const Clock::duration shorter = std::min(interval, other.interval);
            const Clock::duration longer = std::max(interval, other.interval);
            if (longer % shorter == Clock::duration::zero() && shorter > beat) {
                partner = &other;
                beat = shorter;
            }
        }
        if (partner != nullptr) {
            Clock::duration behind = (due - partner->due) % beat;
            if (behind < Clock::duration::zero())
                behind += beat;
            if (behind > Clock::duration::zero())
                due += beat - behind;
        }
        return due;
    }

    void arm(UINT_PTR id, Scheduled& entry) {
        entry.armed = entry.timer->Enabled() && entry.timer->Interval() > 0;
        if (!entry.armed) {
            if (boxesOpen > 0)
                KillTimer(timerWindow, id);
            return;
        }
        entry.interval = std::chrono::milliseconds(entry.timer->Interval());
        entry.due = firstDue(id, entry.interval);
        // SetTimer on a running timer starts it over with a full interval.
        if (boxesOpen > 0)
            SetTimer(timerWindow, id, entry.timer->Interval(), nullptr);
    }

    // Each timer that is due ticks once, the earliest first: one that is late does not tick
    // again to catch up, and one whose tick outlasts its interval cannot keep the loop from
    // its messages.
    void runDueTimers() {
        if (boxesOpen > 0)
            return;
        const Clock::time_point now = Clock::now();
        std::vector<std::pair<Clock::time_point, UINT_PTR>> due;
        for (const auto& [id, entry] : timers) {
            if (entry.armed && entry.due <= now)
                due.emplace_back(entry.due, id);
        }
        std::sort(due.begin(), due.end());
        for (const auto& [when, id] : due) {
            // A tick before this one may have changed or destroyed it, or opened a box.
            const auto found = timers.find(id);
            if (guard.pending() || boxesOpen > 0 || found == timers.end() || !found->second.armed ||
                found->second.due != when)
                continue;
            Scheduled& entry = found->second;
            entry.due += entry.interval * ((now - entry.due) / entry.interval + 1);
            Timer* timer = entry.timer;
            guard.call([timer] { timer->Tick(); });
        }
    }

    // How long the loop may wait for messages before a timer is due, in whole milliseconds,
    // rounded up so that it never wakes before.
    DWORD waitLimit() const {
        std::optional<Clock::time_point> next;
        for (const auto& [id, entry] : timers) {
            if (entry.armed && (!next || entry.due < *next))
                next = entry.due;
        }
        if (!next)
            return INFINITE;
        const auto left = *next - Clock::now();
        if (left <= Clock::duration::zero())
            return 0;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
    }

    // A message box runs a loop of its own, which knows nothing of the timers: while one is
    // open they are window timers, whose ticks reach any loop.
    void messageBox(const std::wstring& text, UINT flags) {
        if (boxesOpen++ == 0) {
            for (const auto& [id, entry] : timers) {
                if (entry.armed)
                    SetTimer(timerWindow, id, entry.timer->Interval(), nullptr);
            }
        }
        MessageBoxW(boxOwner(), text.c_str(), boxTitle, flags);
        if (--boxesOpen == 0) {
            for (auto& [id, entry] : timers) {
                if (entry.armed) {
                    KillTimer(timerWindow, id);
                    entry.due = firstDue(id, entry.interval);
                }
            }
        }
    }

    // The main loop: messages first, then the timers that are due, then a wait for whichever
    // comes first. Every look at the queue and every wait is a round trip to Wine's server, so
    // there is one wait per wake and no look at an empty queue: while messages were being
    // taken, the wait ends at once on any left (MWMO_INPUTAVAILABLE); after a look that found
    // none, only on new ones, as GetMessage's own wait does (a queue that says it holds input
    // but yields none would otherwise wake it again and again). After ticks that asked for a
    // paint (a frame), the queue is looked at straight away: the paint waits there.
    void loop() {
        bool taking = true;
        bool look = false;
        while (!terminated && !guard.pending()) {
            if (!look) {
                const DWORD limit = waitLimit();
                const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, limit, QS_ALLINPUT,
                                                               taking ? MWMO_INPUTAVAILABLE : 0);
                if (woke == WAIT_TIMEOUT) {
                    queueSeenEmpty = Clock::now();
                    paintAsked = false;
                    ++loopTicks;
                    runDueTimers();
                    --loopTicks;
                    look = paintAsked;
                    continue;
                }
            }
            look = false;
            MSG msg;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                taking = false;
                queueSeenEmpty = Clock::now();
                continue;
            }
            taking = true;
            queueSeenEmpty.reset();
            if (msg.message == WM_QUIT)
                break;
            dispatch(msg);
        }
    }

    // True when a look at the queue now may be left to the main loop: asked from a tick that
    // the loop runs, just after the loop found the queue empty. The loop looks again as soon
    // as the tick returns.
    bool lookLeftToLoop() const {
        return loopTicks > 0 && boxesOpen == 0 && queueSeenEmpty &&
               Clock::now() - *queueSeenEmpty < queueLookRest;
    }

    void createGraphic(Control& child, ContainerWindow& container) {
        std::unique_ptr<GraphicPeer> peer;
        if (auto* image = dynamic_cast<Image*>(&child))
            peer = std::make_unique<ImagePeer>(*image, container);
        else if (auto* label = dynamic_cast<Label*>(&child))
            peer = std::make_unique<LabelPeer>(*label, container);
        if (peer) {
            container.addGraphic(*peer);
            graphics.push_back(std::move(peer));
        }
    }

    void createControls(Control& parent, ContainerWindow& container) {
        // A container paints its graphic controls in the order they are added, and the
        // windows it holds stack in the order they are made.
        for (Control* child : controlsToCreate(parent)) {
            if (!child->Windowed()) {
                createGraphic(*child, container);
            } else if (auto* button = dynamic_cast<Button*>(child)) {
                natives.push_back(std::make_unique<ButtonPeer>(*button, container, context));
            } else if (auto* combo = dynamic_cast<ComboBox*>(child)) {
                natives.push_back(std::make_unique<ComboBoxPeer>(*combo, container, context));
            } else if (auto* edit = dynamic_cast<Edit*>(child)) {
                natives.push_back(std::make_unique<EditPeer>(*edit, container, context));
            } else if (auto* panel = dynamic_cast<Panel*>(child)) {
                auto window = std::make_unique<ContainerWindow>(*panel, container.hwnd(), context);
                SetWindowPos(window->hwnd(), HWND_TOP, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                window->controlChanged(*panel);
                createControls(*panel, *window);
                containers.push_back(std::move(window));
            }
        }
    }

    ContainerWindow& windowFor(Form& form) {
        if (auto* existing = dynamic_cast<ContainerWindow*>(form.Peer()))
            return *existing;
        auto window = std::make_unique<ContainerWindow>(form, nullptr, context);
        ContainerWindow& made = *window;
        containers.push_back(std::move(window));
        createControls(form, made);
        return made;
    }

    // Every key pressed in a form's window goes to the form first (its key preview); false
    // when the form took it.
    bool keyGoesOn(const MSG& msg) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return true;
        // An open drop-down list has the keys, as every list on Windows does: Enter picks the
        // row it shows lit and Esc closes it, neither of them the form's.
        for (const auto& native : natives) {
            if (native && native->owns(msg.hwnd) && native->listOpen())
                return true;
        }
        const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        for (const auto& container : containers) {
            if (!container || container->hwnd() != root)
                continue;
            auto* form = dynamic_cast<Form*>(container->control());
            if (form == nullptr)
                return true;
            const ShiftState shift{(GetKeyState(VK_SHIFT) & 0x8000) != 0,
                                   (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                                   (GetKeyState(VK_MENU) & 0x8000) != 0};
            // Bit 30 of lParam: the key was already down, so this is the keyboard's repeat.
            const bool repeat = (msg.lParam & (LPARAM{1} << 30)) != 0;
            return toolkit::keyGoesOn(*form, static_cast<KeyCode>(msg.wParam), shift, repeat,
                                      guard);
        }
        return true;
    }

    static void dropQuit() {
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    void dispatch(const MSG& msg) {
        if (!keyGoesOn(msg))
            return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    HWND boxOwner() const {
        for (const auto& container : containers) {
            if (container && GetParent(container->hwnd()) == nullptr &&
                IsWindowVisible(container->hwnd()))
                return container->hwnd();
        }
        return nullptr;
    }

    PeerContext context;
    PaintBuffer paintBuffer;
    // Ends the innermost loop (a message box's included) and, through run's check of
    // pending(), the main one.
    CoreGuard guard{[] { PostQuitMessage(1); }};
    HWND timerWindow = nullptr;
    std::map<UINT_PTR, Scheduled> timers;
    UINT_PTR nextTimerId = 1;
    int boxesOpen = 0;
    int loopTicks = 0;
    bool paintAsked = false;
    std::optional<Clock::time_point> queueSeenEmpty;
    std::vector<std::unique_ptr<ContainerWindow>> containers;
    std::vector<std::unique_ptr<GraphicPeer>> graphics;
    std::vector<std::unique_ptr<NativeControl>> natives;
    bool terminated = false;
    Catalogue catalogue;
};

Win32Platform::Win32Platform() : impl_(std::make_unique<Impl>()) {}

Win32Platform::~Win32Platform() = default;

void Win32Platform::timerChanged(Timer& timer) {
    auto id = reinterpret_cast<UINT_PTR>(timer.backendData);
    if (id == 0) {
        id = impl_->nextTimerId++;
        timer.backendData = reinterpret_cast<void*>(id);
        impl_->timers[id].timer = &timer;
    }
    // A change starts the timer over with a full interval. An interval of 0 never ticks.
    impl_->arm(id, impl_->timers[id]);
}

void Win32Platform::timerDestroyed(Timer& timer) {
    const auto id = reinterpret_cast<UINT_PTR>(timer.backendData);
    if (id != 0) {
        if (impl_->boxesOpen > 0)
            KillTimer(impl_->timerWindow, id);
        impl_->timers.erase(id);
    }
    timer.backendData = nullptr;
}

void Win32Platform::processMessages() {
    if (!impl_->lookLeftToLoop()) {
        MSG msg;
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            impl_->queueSeenEmpty.reset();
            if (msg.message == WM_QUIT) {
                // Not ours to end: the loop that runs the program sees it again.
                PostQuitMessage(static_cast<int>(msg.wParam));
                quit = true;
                break;
            }
            impl_->dispatch(msg);
        }
        if (!quit)
            impl_->queueSeenEmpty = Clock::now();
    }
    impl_->runDueTimers();
    impl_->guard.rethrowPending();
}

void Win32Platform::run(Form& mainForm) {
    // The snapshot must not show the program's own window.
    takeDesktopUnlessTaken();
    ContainerWindow& window = impl_->windowFor(mainForm);
    mainForm.SetVisible(true);
    window.controlChanged(mainForm);
    UpdateWindow(window.hwnd());
    impl_->loop();
    // A terminate ends the run it comes in, or the next one if it comes before.
    impl_->terminated = false;
    // The quit message that an exception posted, if the loop ended before it came: left in the
    // queue it would end the next loop at once, the exception's own box included.
    impl_->dropQuit();
    impl_->guard.rethrowPending();
}

void Win32Platform::terminate() {
    impl_->terminated = true;
    // Wakes the loop, which then sees the flag.
    PostMessageW(impl_->timerWindow, WM_NULL, 0, 0);
}

void Win32Platform::showMessage(const std::string& text, MessageKind kind) {
    takeDesktopUnlessTaken();
    const UINT icon = kind == MessageKind::Error     ? MB_ICONERROR
                      : kind == MessageKind::Warning ? MB_ICONWARNING
                                                     : MB_ICONINFORMATION;
    impl_->messageBox(wide(text), MB_OK | icon);
    impl_->guard.rethrowPending();
}

void Win32Platform::showException(const std::string& text) {
    // The exception has ended the program's run: none of its handlers runs again.
    impl_->guard.stop();
    impl_->dropQuit();
    impl_->messageBox(wide(text), MB_OK | MB_ICONERROR);
}

Platform::DesktopShot Win32Platform::takeDesktop() {
    DesktopShot shot{takeSnapshot(paneWidth(), paneHeight()), std::nullopt};
    std::vector<Rect> uncovered = uncoveredParts(paneWidth(), paneHeight());
    if (!uncovered.empty()) {
        shot.failure = DesktopFailure{};
        shot.failure->kind = DesktopFailure::Kind::NotOnAnyMonitor;
        shot.failure->uncovered = std::move(uncovered);
    }
    return shot;
}

void Win32Platform::drawText(Canvas& canvas, int x, int y, const std::string& text,
                             const Font& font, int maxWidth) {
    // Through a bitmap of just the area the words may cover, drawn over what lies there.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    GdiFont gdiFont;
    HGDIOBJ oldFont = SelectObject(memory, gdiFont.handle(font));
    TEXTMETRICW metrics{};
    GetTextMetricsW(memory, &metrics);
    const Rect area =
        Rect::ofSize(x, y, maxWidth + 2, metrics.tmHeight + 2).intersected(canvas.Bounds());
    std::uint32_t* pixels = nullptr;
    HBITMAP bitmap =
        area.empty() ? nullptr : createCanvasDib(screen, area.width(), area.height(), pixels);
    if (bitmap != nullptr) {
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        for (int row = 0; row < area.height(); ++row)
            for (int column = 0; column < area.width(); ++column)
                pixels[row * area.width() + column] =
                    dibPixel(canvas.Pixel(area.left + column, area.top + row));
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, font.Color);
        RECT box{x - area.left, y - area.top, x - area.left + maxWidth, area.height()};
        const std::wstring words = wide(text);
        DrawTextW(memory, words.c_str(), static_cast<int>(words.size()), &box,
                  DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        GdiFlush();
        for (int row = 0; row < area.height(); ++row) {
            Color* to = canvas.ScanLineToWrite(area.top + row) + area.left;
            for (int column = 0; column < area.width(); ++column)
                to[column] = canvasPixel(pixels[row * area.width() + column]);
        }
        canvas.MarkWritten(area);
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
    }
    SelectObject(memory, oldFont);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

std::optional<std::string> Win32Platform::remembered(const std::string& name) {
    return readKeptValue(name);
}

bool Win32Platform::remember(const std::string& name, const std::string& value) {
    return writeKeptValue(name, value);
}

void Win32Platform::useUserLanguage(Texts english, Texts traditional, Texts simplified) {
    const LANGID language = GetUserDefaultUILanguage();
    const Texts& texts = PRIMARYLANGID(language) != LANG_CHINESE ? english
                         : SUBLANGID(language) == SUBLANG_CHINESE_SIMPLIFIED ||
                                 SUBLANGID(language) == SUBLANG_CHINESE_SINGAPORE
                             ? simplified
                             : traditional;
    impl_->catalogue = Catalogue({texts.begin(), texts.end()});
}

ListenResult Win32Platform::listenTcp(const ListenOn& where, TcpServer::Events events) {
    return win32::listenTcp(impl_->context.instance, where,
                            guardedEvents(impl_->guard, std::move(events)));
}

std::string Win32Platform::translate(const std::string& source) {
    return impl_->catalogue.translate(source);
}

} // namespace toolkit::win32
