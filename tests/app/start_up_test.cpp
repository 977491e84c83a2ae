/*
 * Checks the main window as it stands before a connection is made: its place over the desktop, the
 * first frame drawn, the controls and their texts, and the idle timers and ports. The fixture
 * builds the window in SetUp, so each test looks at a fresh one and none presses "Go !!".
 */
#include "main_window_fixture.h"

using serial::fake::Op;

namespace {

using StartUp = MainWindowFixture;

TEST_F(StartUp, TheWindowIsABorderlessPaneOverTheDesktop) {
    EXPECT_EQ(form->BoundsRect(), toolkit::Rect::ofSize(0, 0, 1280, 1024));
    EXPECT_EQ(form->BorderStyle(), toolkit::BorderStyle::bsNone);
    // The taskbar and Alt+Tab name it.
    EXPECT_EQ(form->Caption(), "deskcar");
    EXPECT_EQ(form->imgBackground->GetCanvas().Pixels(), desktopPicture().Pixels());
    EXPECT_EQ(form->Image1->BoundsRect(), toolkit::Rect::ofSize(0, 0, 1280, 1024));
}

TEST_F(StartUp, TheFirstFrameShowsTheCarPointingUpUnderTheSelectorsBubble) {
    // The expected frame is drawn by a separate Car on a hidden image. Its angle of 270 is the car
    // pointing up, which the window's own car holds as Heading 0.
    toolkit::Canvas expected = expectedFrame(512, 384, 270, true);
    const toolkit::Canvas bubble = assets::connectBubble();
    int bubblePixels = 0;
    for (int x = 0; x < bubble.Width(); ++x)
        for (int y = 0; y < bubble.Height(); ++y)
            if (bubble.Pixel(x, y) != 0) {
                // The bubble goes over the car, with its top left corner at 355,384: its pixel
                // 10,20 lands on 365,404.
                expected.SetPixel(x + 355, y + 384, bubble.Pixel(x, y));
                ++bubblePixels;
            }
    ASSERT_GT(bubblePixels, 0);
    ASSERT_LT(bubblePixels, bubble.Width() * bubble.Height()); // black pixels show the desktop
    EXPECT_EQ(form->Image1->GetCanvas().Pixels(), expected.Pixels());
    EXPECT_NE(expected.Pixels(), desktopPicture().Pixels());
    EXPECT_EQ(form->car->CarX, 512);
    EXPECT_EQ(form->car->CarY, 384);
    EXPECT_EQ(form->car->Heading, 0);
}

TEST_F(StartUp, NothingRunsUntilAPortIsChosen) {
    for (toolkit::Timer* timer : {form->TimerCar, form->TimerInit, form->TimerLight})
        EXPECT_FALSE(timer->Enabled()) << timer->Name();
    EXPECT_FALSE(form->Comm1->PortOpen());
    EXPECT_TRUE(ports.calls().empty());
    // Longer than the 3500 that drive() allows for the whole handshake, so a timer running by
    // mistake would have time to touch a port or count a tick.
    platform.advance(5000);
    EXPECT_TRUE(ports.calls().empty());
    EXPECT_EQ(form->car->InitTicks, 0);
}

TEST_F(StartUp, TheDesignsControlsAreInPlace) {
    EXPECT_TRUE(form->ComboPort->Visible());
    EXPECT_EQ(form->ComboPort->Text(), "Choose a port"); // the design's, in English
    EXPECT_EQ(form->ComboPort->Items().size(), 15u);
    EXPECT_EQ(form->ComboPort->Items().front(), "COM1");
    EXPECT_EQ(form->ComboPort->Items().back(), "COM15");
    EXPECT_EQ(form->btnConnect->Caption(), "Go !!");
    EXPECT_EQ(form->Button2->Caption(), "Exit");
    EXPECT_EQ(form->Button2->Parent(), form->Panel2);
    EXPECT_EQ(form->Image2->BoundsRect(), toolkit::Rect::ofSize(2, 2, 252, 92));
    EXPECT_FALSE(form->Label1->Visible());
    EXPECT_EQ(form->Label1->Caption(), "Connecting...");
    EXPECT_FALSE(form->Button1->Visible());
    EXPECT_FALSE(form->Edit1->Visible());
    EXPECT_EQ(form->Edit1->Text(), "AT+CMER=3,2,0,0,0");
    EXPECT_EQ(form->Comm1->CommPort(), comm::pnCOM9);
    EXPECT_EQ(form->Comm1->RThreshold(), 1);
}

TEST_F(StartUp, ExitBeforeConnectingClosesTheProgram) {
    platform.click(*form->Button2);
    EXPECT_TRUE(app->Terminated());
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_TRUE(ports.calls().empty());
}

} // namespace
