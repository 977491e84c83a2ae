// The least a Win32 program must do to show deskcar's first frame, for windows_perf.sh to set
// deskcar.exe's start and memory beside (as bench/windows/baseline_window_win32.cpp is the
// floor of a drive's CPU): a borderless window of deskcar's size and place that takes the
// screen's picture as deskcar does (only the pane's 1280x1024, copied off the screen's device
// context in bands of 64 rows into a picture of its own, before its window shows), then paints
// that picture with the port selector over it: the bubble and the car's box (where a start-up
// watcher looks), a combo box holding deskcar's port names, the "Go !!" button and a label, in
// deskcar's faces. Nothing of deskcar's own is linked in: no toolkit, no serial ports, no
// sockets.
//
// With "winmm" it also loads the system's multimedia timers and asks for a 1 ms timer
// resolution, as deskcar must for its 10 and 20 ms timers; with "ws2_32" it also loads
// Winsock, which deskcar links for its keypad page: what each costs the floor's start and
// memory, figures of what deskcar pays beyond it.
//
// Usage: selector_floor_win32.exe [winmm] [ws2_32]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int paneWidth = 1280;
constexpr int paneHeight = 1024;
constexpr int bandRows = 64;
constexpr RECT bubble{355, 384, 355 + 147, 384 + 54};
constexpr RECT carBox{512 - 65, 384 - 65, 512 - 65 + 131, 384 - 65 + 131};

struct Picture {
    std::vector<std::uint32_t> pixels;
    BITMAPINFO info{};

    Picture() {
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = paneWidth;
        info.bmiHeader.biHeight = -paneHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
    }

    // Band by band through a DIB section of 64 rows, as deskcar takes it: one of the whole
    // pane beside the picture would double the moment's memory.
    void take() {
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO band = info;
        band.bmiHeader.biHeight = -bandRows;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &band, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels.assign(static_cast<std::size_t>(paneWidth) * paneHeight, 0);
        if (bitmap != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            for (int top = 0; top < paneHeight; top += bandRows) {
                const int rows = std::min(bandRows, paneHeight - top);
                BitBlt(memory, 0, 0, paneWidth, rows, screen, 0, top, SRCCOPY);
                GdiFlush();
                std::copy_n(static_cast<const std::uint32_t*>(bits),
                            static_cast<std::size_t>(rows) * paneWidth,
                            pixels.begin() + static_cast<std::ptrdiff_t>(top) * paneWidth);
            }
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
};

Picture picture;
HFONT labelFont = nullptr;

HFONT arial(int height, bool bold) {
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH, L"Arial");
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const RECT& r = ps.rcPaint;
    SetDIBitsToDevice(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left,
                      paneHeight - r.bottom, 0, paneHeight, picture.pixels.data(), &picture.info,
                      DIB_RGB_COLORS);
    RECT shown;
    if (IntersectRect(&shown, &r, &bubble)) {
        HBRUSH brush = CreateSolidBrush(RGB(0xF0, 0xF0, 0xC0));
        FillRect(dc, &shown, brush);
        DeleteObject(brush);
    }
    if (IntersectRect(&shown, &r, &carBox)) {
        HBRUSH brush = CreateSolidBrush(RGB(0xC0, 0x30, 0x30));
        FillRect(dc, &shown, brush);
        DeleteObject(brush);
    }
    HGDIOBJ old = SelectObject(dc, labelFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0x80, 0, 0));
    RECT label{376, 440, 376 + 90, 440 + 15};
    DrawTextW(dc, L"Connecting", -1, &label, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Loaded by name at run time, so that the floor itself links neither.
HMODULE loadSystemDll(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void askForFineTimers() {
    if (HMODULE winmm = loadSystemDll(L"winmm.dll")) {
        using BeginPeriod = UINT(WINAPI*)(UINT);
        if (auto begin = reinterpret_cast<BeginPeriod>(
                reinterpret_cast<void (*)()>(GetProcAddress(winmm, "timeBeginPeriod"))))
            begin(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "winmm") == 0)
            askForFineTimers();
        else if (std::strcmp(argv[i], "ws2_32") == 0)
            loadSystemDll(L"ws2_32.dll");
    }
    // The picture must not show the window, so it is taken before the window exists.
    picture.take();
    labelFont = arial(-12, true);
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"selector_floor";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"selector_floor_win32_window",
                                WS_POPUP | WS_CLIPCHILDREN, 0, 0, paneWidth, paneHeight, nullptr,
                                nullptr, wc.hInstance, nullptr);
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                 364, 388, 105, 23 + 15 * 8, hwnd, nullptr, wc.hInstance, nullptr);
    HFONT comboFont = arial(-12, false);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(comboFont), FALSE);
    for (int n = 1; n <= 15; ++n) {
        const std::wstring name =
            n == 9 ? L"COM9 \x2014 Any smartphone (keypad page)" : L"COM" + std::to_wstring(n);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    HWND go = CreateWindowExW(0, L"BUTTON", L"Go !!", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 424,
                              416, 41, 17, hwnd, nullptr, wc.hInstance, nullptr);
    HFONT goFont = arial(-11, true);
    SendMessageW(go, WM_SETFONT, reinterpret_cast<WPARAM>(goFont), FALSE);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetFocus(combo);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(goFont);
    DeleteObject(comboFont);
    DeleteObject(labelFont);
    return 0;
}
