// The Win32 windows deskcar.exe is measured beside, as bench/floor_qt_window.cpp and
// bench/idle_qt_window.cpp are for the Linux build: a borderless window of deskcar's size and
// place, either idle (its one colour lets a watcher see it is on screen) or the floor of a
// drive, repainting the car's old and new boxes (131x131) 50 times a second from a picture and
// nothing else.
//
// With "button" the idle window also holds one push button with a caption, where a start-up
// watcher looks: what any window that shows text pays on top of the idle window's start.
//
// Usage: baseline_window_win32.exe idle|floor|button
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr int paneWidth = 1280;
constexpr int paneHeight = 1024;
constexpr int boxSize = 131;
constexpr UINT_PTR frameTimer = 1;

struct Floor {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(paneWidth * paneHeight);
    BITMAPINFO info{};
    double x = 512;
    double y = 384;
    int heading = 0;
    RECT box{512 - boxSize / 2, 384 - boxSize / 2, 512 - boxSize / 2 + boxSize,
             384 - boxSize / 2 + boxSize};

    Floor() {
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = paneWidth;
        info.bmiHeader.biHeight = -paneHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::fill(pixels.begin(), pixels.end(), 0x2060A0u);
    }

    void step(HWND hwnd) {
        InvalidateRect(hwnd, &box, FALSE);
        heading += 5;
        const double a = heading * std::numbers::pi / 180;
        x += 10 * std::sin(a);
        y += 10 * std::cos(a);
        box = RECT{static_cast<int>(x) - boxSize / 2, static_cast<int>(y) - boxSize / 2,
                   static_cast<int>(x) - boxSize / 2 + boxSize,
                   static_cast<int>(y) - boxSize / 2 + boxSize};
        InvalidateRect(hwnd, &box, FALSE);
    }

    void paint(HWND hwnd) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const RECT& r = ps.rcPaint;
        SetDIBitsToDevice(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left,
                          paneHeight - r.bottom, 0, paneHeight, pixels.data(), &info,
                          DIB_RGB_COLORS);
        RECT car;
        if (IntersectRect(&car, &r, &box)) {
            HBRUSH brush = CreateSolidBrush(RGB(0xC0, 0x30, 0x30));
            FillRect(dc, &car, brush);
            DeleteObject(brush);
        }
        EndPaint(hwnd, &ps);
    }
};

Floor* theFloor = nullptr;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (theFloor != nullptr)
            theFloor->step(hwnd);
        return 0;
    case WM_PAINT:
        if (theFloor != nullptr) {
            theFloor->paint(hwnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    const bool floor = argc > 1 && std::strcmp(argv[1], "floor") == 0;
    Floor drawn;
    if (floor)
        theFloor = &drawn;
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(0x20, 0x60, 0xA0));
    wc.lpszClassName = L"baseline_window";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName,
                                floor ? L"floor_win32_window" : L"idle_win32_window", WS_POPUP, 0,
                                0, paneWidth, paneHeight, nullptr, nullptr, wc.hInstance, nullptr);
    if (argc > 1 && std::strcmp(argv[1], "button") == 0)
        CreateWindowExW(0, L"BUTTON", L"Go !!", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 482, 372, 60,
                        25, hwnd, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    if (floor)
        SetTimer(hwnd, frameTimer, 20, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
