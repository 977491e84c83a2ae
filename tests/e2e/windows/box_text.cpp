// Prints the text of the message box that deskcar has open: a dialog window titled "deskcar".
// Run under Wine in the same session as deskcar.exe, by the end-to-end tests.
//
//   box_text [SECONDS]   waits up to SECONDS (default 5) for the box
//
// Exit status: 0 with the text printed (UTF-8, one line), 1 when no box opened in time.
#include "text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HWND findBox() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM result) -> BOOL {
            wchar_t title[64] = {};
            wchar_t windowClass[64] = {};
            GetWindowTextW(hwnd, title, 64);
            GetClassNameW(hwnd, windowClass, 64);
            if (IsWindowVisible(hwnd) && std::wstring(title) == L"deskcar" &&
                std::wstring(windowClass) == L"#32770") {
                *reinterpret_cast<HWND*>(result) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (HWND box = findBox()) {
            // A message box's text is its static control with id 0xFFFF.
            wchar_t text[1024] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            std::printf("%s\n", toolkit::win32::narrow(text).c_str());
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
