// The Win32 backend under Wine on a private X server (with_xvfb.sh): its loops, timers, boxes
// and closing, in real time.
#include <toolkit/application.h>
#include <toolkit/combo_box.h>
#include <toolkit/form.h>
#include <toolkit/image.h>
#include <toolkit/timer.h>
#include <toolkit/win32/win32_platform.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using toolkit::Object;

// What the window shows of its client area, as 0x00BBGGRR colours row after row.
std::vector<toolkit::Color> shown(HWND window, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<toolkit::Color> pixels(static_cast<std::size_t>(width) * height);
    const auto* from = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = toolkit::rgb((from[i] >> 16) & 0xFF, (from[i] >> 8) & 0xFF, from[i] & 0xFF);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

// The open box of this program, found by its title.
HWND openBox() {
    return FindWindowW(L"#32770", L"deskcar");
}

class Win32Toolkit : public ::testing::Test {
protected:
    toolkit::win32::Win32Platform platform;
    toolkit::Application app{platform};
    toolkit::Form* form = app.CreateForm<toolkit::Form>();

    toolkit::Timer* timer(unsigned interval, toolkit::NotifyEvent handler) {
        auto* t = form->Create<toolkit::Timer>();
        t->SetInterval(interval);
        t->OnTimer = std::move(handler);
        return t;
    }
    void SetUp() override {
        form->SetBounds(0, 0, 200, 100);
        form->SetBorderStyle(toolkit::BorderStyle::bsNone);
    }
};

TEST_F(Win32Toolkit, TimersKeepTickingWhileABoxIsOpenAndASecondBoxIsDropped) {
    int ticksInBox = 0;
    bool inBox = false;
    timer(10, [&](Object*) {
        if (!inBox)
            return;
        ++ticksInBox;
        // A failure that repeats on every tick does not pile boxes up.
        app.ShowMessage("second");
        if (ticksInBox == 20) {
            if (HWND box = openBox())
                PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    toolkit::Timer* opener = nullptr;
    opener = timer(50, [&](Object*) {
        // Its own ticks would come nested inside the box's loop too.
        opener->SetEnabled(false);
        inBox = true;
        app.ShowMessage("first");
        inBox = false;
        app.Terminate();
    });
    app.Run();
    EXPECT_GE(ticksInBox, 20);
    EXPECT_EQ(openBox(), nullptr);
}

TEST_F(Win32Toolkit, ClosingTheWindowGoesThroughTheFormAndEndsTheLoop) {
    int closes = 0;
    form->OnClose = [&](Object*, toolkit::CloseAction& action) {
        // The first request is refused, as a form may; the second closes.
        if (++closes == 1)
            action = toolkit::CloseAction::caNone;
    };
    timer(50, [&](Object*) {
        const HWND window = FindWindowW(L"DeskcarContainer", nullptr);
        ASSERT_NE(window, nullptr);
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(form->Visible());
        SendMessageW(window, WM_CLOSE, 0, 0);
    });
    app.Run();
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(form->Visible());
}

TEST_F(Win32Toolkit, AnExceptionInAHandlerReachesTheCallerOfRunAndLeavesNoQuitBehind) {
    timer(20, [](Object*) { throw std::runtime_error("from a tick"); });
    EXPECT_THROW(app.Run(), std::runtime_error);
    // The box that shows the exception, and any later loop, must not end at once.
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(Win32Toolkit, ATimerOfInterval0NeverTicksAndANewIntervalStartsOver) {
    int silent = 0;
    int restarted = 0;
    timer(0, [&](Object*) { ++silent; });
    auto* slow = timer(1000, [&](Object*) {
        if (++restarted == 5)
            app.Terminate();
    });
    const ULONGLONG started = GetTickCount64();
    toolkit::Timer* changer = nullptr;
    changer = timer(30, [&](Object*) {
        changer->SetEnabled(false);
        // From now on it ticks every 20 ms: five ticks well before its old second is up.
        slow->SetInterval(20);
    });
    app.Run();
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(restarted, 5);
    EXPECT_LT(GetTickCount64() - started, 900u);
}

TEST_F(Win32Toolkit, ProcessMessagesRunsDueTicksNestedInAHandler) {
    int outer = 0;
    int nested = 0;
    bool inside = false;
    timer(10, [&](Object*) {
        if (inside)
            ++nested;
    });
    toolkit::Timer* busy = nullptr;
    busy = timer(40, [&](Object*) {
        // Its own ticks would come nested too, each starting another busy spell.
        busy->SetEnabled(false);
        ++outer;
        inside = true;
        const ULONGLONG end = GetTickCount64() + 100;
        while (GetTickCount64() < end) {
            app.ProcessMessages();
            Sleep(1);
        }
        inside = false;
        app.Terminate();
    });
    app.Run();
    EXPECT_EQ(outer, 1);
    EXPECT_GE(nested, 5);
}

TEST_F(Win32Toolkit, ATimerOnAnotherOnesBeatTicksInItsTurnAndNeverBeforeItsInterval) {
    using Clock = std::chrono::steady_clock;
    int polls = 0;
    int frames = 0;
    int framesInThePollsTurn = 0;
    double firstWaitMs = 0;
    Clock::time_point enabled;
    toolkit::Timer* frame = nullptr;
    timer(10, [&](Object*) {
        // Taken by the loop as soon as the turn of timers ends: a frame that still finds it
        // waiting ticked in the same turn.
        PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
        if (++polls == 3) {
            enabled = Clock::now();
            frame->SetEnabled(true);
        }
    });
    frame = timer(20, [&](Object*) {
        if (frames++ == 0)
            firstWaitMs = std::chrono::duration<double, std::milli>(Clock::now() - enabled).count();
        MSG waiting;
        if (PeekMessageW(&waiting, nullptr, WM_APP, WM_APP, PM_NOREMOVE))
            ++framesInThePollsTurn;
        if (frames == 10)
            app.Terminate();
    });
    frame->SetEnabled(false);
    app.Run();
    EXPECT_EQ(framesInThePollsTurn, 10);
    EXPECT_GE(firstWaitMs, 20.0);
}

TEST_F(Win32Toolkit, TheLoopTicksTheTimersAgainOnceABoxHasClosed) {
    bool boxClosed = false;
    int ticksAfter = 0;
    timer(10, [&](Object*) {
        if (HWND box = openBox())
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        if (boxClosed && ++ticksAfter == 5)
            app.Terminate();
    });
    toolkit::Timer* opener = nullptr;
    opener = timer(30, [&](Object*) {
        opener->SetEnabled(false);
        app.ShowMessage("closed by the other timer");
        boxClosed = true;
    });
    app.Run();
    EXPECT_EQ(ticksAfter, 5);
}

TEST_F(Win32Toolkit, PaintsOfEveryShapeShowThePicturePixelForPixel) {
    // Larger than one off-screen band, so whole paints go through in several; the paints after
    // the first take shapes that the band kept from the last one cannot hold.
    constexpr int width = 400;
    constexpr int height = 300;
    form->SetBounds(0, 0, width, height);
    form->SetCaption("paint shapes");
    auto* image = form->Create<toolkit::Image>(form);
    image->SetBounds(0, 0, width, height);
    toolkit::Canvas& canvas = image->GetCanvas();
    int generation = 0;
    const auto draw = [&](const toolkit::Rect& area) {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                canvas.SetPixel(x, y,
                                toolkit::rgb((x + generation) & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    };
    draw(canvas.Bounds());
    // The window's first paint shows all of it; each repaint after it then covers just its area.
    canvas.TakeChangedArea();
    const std::vector<toolkit::Rect> repaints{{37, 0, 57, height},
                                              {0, 120, width, 130},
                                              {0, 0, width, height},
                                              {150, 90, 250, 190},
                                              {width - 1, height - 1, width, height}};
    std::vector<std::string> mismatches;
    const auto compare = [&](const std::string& after) {
        const std::vector<toolkit::Color> screen =
            shown(FindWindowW(L"DeskcarContainer", L"paint shapes"), width, height);
        if (screen != canvas.Pixels())
            mismatches.push_back(after);
    };
    std::size_t next = 0;
    timer(50, [&](Object*) {
        compare(next == 0 ? "the first paint" : "repaint " + std::to_string(next));
        if (next == repaints.size()) {
            app.Terminate();
            return;
        }
        ++generation;
        draw(repaints[next++]);
        image->Repaint();
    });
    app.Run();
    EXPECT_EQ(next, repaints.size());
    EXPECT_EQ(mismatches, std::vector<std::string>{});
}

// Values kept from run to run: in %APPDATA%\deskcar, replaced whole, and read only from a
// small plain file.
// The open list shows the rows the control asks for, and its longest item whole.
TEST_F(Win32Toolkit, TheOpenListShowsItsRowsAndItsLongestItemWhole) {
    form->SetBounds(0, 0, 640, 480);
    auto* combo = form->Create<toolkit::ComboBox>(form);
    combo->SetBounds(10, 10, 105, 23);
    combo->SetFont(toolkit::Font{"Arial", -12, false, toolkit::clLime});
    combo->SetItemHeight(15);
    combo->SetDropDownCount(10);
    std::vector<std::string> items;
    for (int i = 1; i <= 10; ++i)
        items.push_back("COM" + std::to_string(i));
    items[8] += " \u2014 Any smartphone (keypad page)";
    combo->SetItems(items);
    timer(50, [&](Object* sender) {
        static_cast<toolkit::Timer*>(sender)->SetEnabled(false);
        const HWND window = FindWindowW(L"DeskcarContainer", nullptr);
        const HWND box = FindWindowExW(window, nullptr, L"COMBOBOX", nullptr);
        ASSERT_NE(box, nullptr);
        SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetComboBoxInfo(box, &info));
        RECT list{};
        GetClientRect(info.hwndList, &list);
        EXPECT_GE(list.bottom - list.top, 10 * 15) << "every row, none scrolled away";

        HDC dc = GetDC(box);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
        const std::wstring longest = L"COM9 \u2014 Any smartphone (keypad page)";
        SIZE text{};
        GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &text);
        SelectObject(dc, old);
        ReleaseDC(box, dc);
        EXPECT_GE(list.right - list.left, text.cx + 2) << "the longest item whole";
        SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
        app.Terminate();
    });
    app.Run();
}

// The keys go through the program's own loop, as the keyboard's do: an open list takes them
// before the form's preview, a closed one does not.
TEST_F(Win32Toolkit, AnOpenListHasEnterAndEscapeTheFormOnlyOnceItIsClosed) {
    auto* combo = form->Create<toolkit::ComboBox>(form);
    combo->SetBounds(10, 10, 100, 23);
    combo->SetItems({"COM1", "COM2", "COM3"});
    std::vector<toolkit::KeyCode> previewed;
    form->OnKeyDown = [&](Object*, toolkit::KeyCode& key, toolkit::ShiftState) {
        previewed.push_back(key);
        key = 0;
    };
    int picks = 0;
    combo->OnChange = [&](Object*) { ++picks; };
    timer(50, [&](Object* sender) {
        static_cast<toolkit::Timer*>(sender)->SetEnabled(false);
        const HWND window = FindWindowW(L"DeskcarContainer", nullptr);
        const HWND list = FindWindowExW(window, nullptr, L"COMBOBOX", nullptr);
        ASSERT_NE(list, nullptr);
        // A look at the queue from a tick just after the loop's own may be left to the
        // loop, so the keys are looked for until the queue holds none of them, as a handler
        // that waits on messages does.
        const auto type = [&](std::initializer_list<WPARAM> keys) {
            for (const WPARAM key : keys)
                PostMessageW(list, WM_KEYDOWN, key, 1);
            const ULONGLONG until = GetTickCount64() + 2000;
            do
                app.ProcessMessages();
            while (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) != 0 && GetTickCount64() < until);
        };
        const auto open = [&] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0; };
        SetFocus(list);

        SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
        ASSERT_TRUE(open());
        type({VK_DOWN, VK_DOWN, VK_RETURN});
        EXPECT_FALSE(open()) << "Enter closes the list";
        EXPECT_EQ(combo->ItemIndex(), 1) << "with the row it showed lit picked";
        EXPECT_EQ(picks, 1);

        SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
        type({VK_ESCAPE});
        EXPECT_FALSE(open()) << "Esc closes the list";
        EXPECT_TRUE(previewed.empty()) << "the form saw none of the list's keys";

        type({VK_RETURN, VK_ESCAPE});
        EXPECT_EQ(previewed, (std::vector<toolkit::KeyCode>{toolkit::vkReturn, toolkit::vkEscape}));
        app.Terminate();
    });
    app.Run();
}

TEST_F(Win32Toolkit, KeptValuesLieInTheUsersAppDataFolder) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring appData =
        std::wstring(temp) + L"deskcar-kept-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));
    wchar_t oldAppData[MAX_PATH] = {};
    const bool hadAppData = GetEnvironmentVariableW(L"APPDATA", oldAppData, MAX_PATH) > 0;
    SetEnvironmentVariableW(L"APPDATA", appData.c_str());

    EXPECT_FALSE(platform.remembered("last-port"));
    ASSERT_TRUE(platform.remember("last-port", "COM3\n"));
    EXPECT_EQ(platform.remembered("last-port"), "COM3\n");
    ASSERT_TRUE(platform.remember("last-port", "COM12\n"));
    EXPECT_EQ(platform.remembered("last-port"), "COM12\n");
    const std::wstring kept = appData + L"\\deskcar\\last-port";
    EXPECT_NE(GetFileAttributesW(kept.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(platform.remember("..\\escaped", "x"));
    EXPECT_FALSE(platform.remembered("..\\deskcar\\last-port"));

    const std::wstring folder = appData + L"\\deskcar\\a-folder";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(platform.remembered("a-folder"));
    const std::wstring large = appData + L"\\deskcar\\large";
    HANDLE file = CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string bytes(4096, 'C');
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    EXPECT_FALSE(platform.remembered("large"));

    DeleteFileW(large.c_str());
    RemoveDirectoryW(folder.c_str());
    DeleteFileW(kept.c_str());
    RemoveDirectoryW((appData + L"\\deskcar").c_str());
    RemoveDirectoryW(appData.c_str());
    SetEnvironmentVariableW(L"APPDATA", hadAppData ? oldAppData : nullptr);
}

} // namespace
