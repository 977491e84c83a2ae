/*
 * Runs one whole session on simulated time: events posted at set times choose a port, connect,
 * press and release a key on the fake phone and exit, all while the app's own message loop runs.
 * The checks follow once that loop has returned.
 */
#include "main_window_fixture.h"

namespace {

using WholeFlow = MainWindowFixture;

TEST_F(WholeFlow, FromStartToExitThroughTheMessageLoop) {
    serial::fake::FakePort& phone = ports.port("COM1");
    phone.modemBits = linesUp;
    std::optional<int> yWhenReleased;
    platform.postAt(300, [&] { form->ComboPort->Select(0); });
    platform.postAt(600, [&] { form->btnConnect->Click(); });
    // Driving starts 3.5 s after "Go !!"; the phone holds key 1 for half a second.
    platform.postAt(4200, [&] { phone.queueInput(report("1", true)); });
    platform.postAt(4700, [&] {
        phone.queueInput(report("1", false));
        yWhenReleased = form->car->CarY;
    });
    platform.postAt(5000, [&] { form->Button2->Click(); });
    // An upper limit only: the clock must stop at 5000, which shows that the exit click ended the
    // loop.
    platform.setRunFor(60000);

    app->Run();

    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(platform.now(), 5000);
    EXPECT_EQ(platform.shownForm(), form);
    EXPECT_FALSE(form->Comm1->PortOpen());
    EXPECT_FALSE(phone.isOpen);
    EXPECT_EQ(phone.writtenText(), "AT*EAM=\"Ruvelta\"\rAT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r"
                                   "AT+CMER=3,2,0,0,0\r");
    ASSERT_TRUE(yWhenReleased.has_value());
    // About 25 ticks of 10 pixels up the screen, then it stopped.
    EXPECT_EQ(form->car->CarX, 512);
    EXPECT_NEAR(form->car->CarY, 384 - 250, 20);
    // One step of 10 pixels may still run before the release is read.
    EXPECT_NEAR(form->car->CarY, *yWhenReleased, 10);
    EXPECT_TRUE(platform.messageBoxes().empty());
}

} // namespace
