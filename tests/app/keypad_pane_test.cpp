/*
 * Feeds a keypad pane with made-up states and checks what it shows on the main window: a code to
 * scan, two lines of text, or neither. Each change goes through the stub view, which stores the
 * state and then tells the pane, which reads it back. The code is drawn both into the visible
 * picture and into the desktop's picture behind it, so the tests compare pixels in both to see
 * that it is removed cleanly and that the car leaves it whole.
 */
#include "main_window_fixture.h"

#include <app/keypad_pane.h>

#include <smartphone/qr_code.h>

namespace {

// The states set below give, in order, the page's address, the reason it cannot be served, and the
// device that holds the keypad; an empty text means there is none.
struct StubView : smartphone::KeypadView {
    State now;
    State state() const override { return now; }
    void set(State s) {
        // Stored before the callback runs, because the listener asks state() for the new values.
        // The callback may be unset, as it is until something listens.
        now = std::move(s);
        if (changed)
            changed();
    }
};

struct KeypadPaneTest : MainWindowFixture {
    StubView view;
    KeypadPane* pane = nullptr;
    // Long on purpose, with a five-digit port: a longer text needs more modules, which leaves
    // fewer pixels for each.
    const std::string address = "http://192.168.100.200:65535/#AAAAAAAAAAAAAAAAAAAAAA";

    void SetUp() override {
        MainWindowFixture::SetUp();
        // Needs the form, so it comes after the base SetUp has built the window.
        pane = form->Create<KeypadPane>(*form, view);
    }

    // The pane and the desktop's picture agree with the desktop as it was, in `area`.
    bool desktopShows(const toolkit::Rect& area) {
        // The edges at right and bottom are not included, and an empty area passes without
        // comparing anything, so callers hand in the area the code had while it was shown.
        const toolkit::Canvas desktop = desktopPicture();
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (form->Image1->GetCanvas().Pixel(x, y) != desktop.Pixel(x, y) ||
                    form->imgBackground->GetCanvas().Pixel(x, y) != desktop.Pixel(x, y))
                    return false;
        return true;
    }
};

bool overlaps(const toolkit::Rect& a, const toolkit::Rect& b) {
    return !a.intersected(b).empty();
}

// The code's modules as they lie on the pane, read back by sampling each module's centre.
TEST_F(KeypadPaneTest, TheCodeIsOnThePaneAtScanningSizeClearOfTheCarAndTheSelector) {
    view.set({address, {}, {}});
    const toolkit::Rect area = pane->codeArea();
    ASSERT_FALSE(area.empty());
    const auto qr = smartphone::QrCode::encode(address);
    ASSERT_TRUE(qr);
    // The area's width covers the code and a quiet zone on both sides, so dividing by all those
    // modules gives the pixels for one. Sampling half a module in, 3 pixels when a module is 6,
    // stays clear of the borders between modules.
    const int module = area.width() / (qr->size() + 2 * smartphone::QrCode::quietZone);
    EXPECT_GE(module, 6);
    const int origin = smartphone::QrCode::quietZone * module;
    const toolkit::Canvas& shown = form->Image1->GetCanvas();
    for (int y = 0; y < qr->size(); ++y)
        for (int x = 0; x < qr->size(); ++x)
            ASSERT_EQ(shown.Pixel(area.left + origin + x * module + module / 2,
                                  area.top + origin + y * module + module / 2),
                      qr->dark(x, y) ? toolkit::clBlack : toolkit::clWhite);

    // The car at its start, turned any way, and the selector's bubble, box and button.
    const toolkit::Rect carStart = toolkit::Rect::ofSize(512 - 66, 384 - 66, 132, 132);
    const toolkit::Rect selector = toolkit::Rect::ofSize(355, 384, 147, 54);
    const toolkit::Rect smallScreen = toolkit::Rect::ofSize(0, 0, 1024, 768);
    const toolkit::Rect legend = form->Panel2->BoundsRect();
    for (const toolkit::Rect& shownPart :
         {area, pane->firstLine().BoundsRect(), pane->secondLine().BoundsRect()}) {
        EXPECT_FALSE(overlaps(shownPart, carStart));
        EXPECT_FALSE(overlaps(shownPart, selector));
        EXPECT_FALSE(overlaps(shownPart, legend));
        // A rectangle equal to its own intersection with the screen lies wholly inside it.
        EXPECT_EQ(shownPart.intersected(smallScreen), shownPart) << "seen on 1024x768";
    }
    EXPECT_EQ(pane->firstLine().Caption(),
              "Scan the code with your phone, or open in its browser:");
    EXPECT_EQ(pane->secondLine().Caption(), address);
    EXPECT_TRUE(pane->secondLine().Visible());
}

TEST_F(KeypadPaneTest, ADeviceThatJoinsTakesTheCodeAwayAndItComesBackWhenItLeaves) {
    view.set({address, {}, {}});
    // Kept now, because codeArea() is empty once a device has joined and could no longer say where
    // to look.
    const toolkit::Rect area = pane->codeArea();
    view.set({address, {}, "Android phone 127.0.0.2"});
    EXPECT_TRUE(pane->codeArea().empty());
    EXPECT_TRUE(desktopShows(area));
    EXPECT_EQ(pane->firstLine().Caption(), "Android phone 127.0.0.2 holds the keypad.");
    EXPECT_FALSE(pane->secondLine().Visible());

    view.set({address, {}, {}});
    EXPECT_EQ(pane->codeArea(), area);
    // The corner belongs to the quiet zone, so it is white whatever the address.
    EXPECT_EQ(form->Image1->GetCanvas().Pixel(area.left, area.top), toolkit::clWhite);

    // The port let go: nothing of the page is left on the pane.
    view.set({});
    EXPECT_TRUE(desktopShows(area));
    EXPECT_FALSE(pane->firstLine().Visible());
    EXPECT_FALSE(pane->secondLine().Visible());
}

TEST_F(KeypadPaneTest, APageThatCannotBeServedSaysWhyAndShowsNoCode) {
    view.set({{}, "Address already in use", {}});
    EXPECT_TRUE(pane->codeArea().empty());
    EXPECT_EQ(pane->firstLine().Caption(),
              "The keypad page cannot be served: Address already in use");
}

// The code lies in the desktop's picture: the car drives over it and leaves it whole.
TEST_F(KeypadPaneTest, TheCarDrivesOverTheCodeAndLeavesItWhole) {
    view.set({address, {}, {}});
    const toolkit::Rect area = pane->codeArea();
    // A copy of the picture rather than a reference, since the drive changes the original.
    const toolkit::Canvas before = form->Image1->GetCanvas();
    drive();
    // The car is put on the code directly and the running timers do the redrawing; the second
    // position takes it well away before the pixels are compared.
    form->car->CarX = area.left + 100;
    form->car->CarY = area.top + 100;
    platform.advance(200);
    form->car->CarX = 200;
    form->car->CarY = 700;
    platform.advance(200);
    for (int y = area.top; y < area.bottom; y += 3)
        for (int x = area.left; x < area.right; x += 3)
            ASSERT_EQ(form->Image1->GetCanvas().Pixel(x, y), before.Pixel(x, y));
}

} // namespace
