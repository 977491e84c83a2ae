/*
 * Checks message boxes on the headless platform, where a box stays open for as many virtual
 * milliseconds as the duration function returns. The clock advances while ShowMessage() waits, so
 * timers run inside it, and the platform records the boxes for the tests to read.
 */
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/timer.h>

#include <gtest/gtest.h>

using toolkit::Application;
using toolkit::Timer;
using toolkit::headless::HeadlessPlatform;

namespace {

struct MessageBoxTest : ::testing::Test {
    HeadlessPlatform platform;
    // Declared after the platform it is given, so it is built later and destroyed first.
    Application app{platform};
};

TEST_F(MessageBoxTest, TimersKeepTickingWhileABoxIsOpen) {
    auto* timer = app.Create<Timer>();
    timer->SetInterval(20);
    int ticks = 0;
    timer->OnTimer = [&](toolkit::Object*) { ++ticks; };
    platform.setMessageBoxDuration([](const std::string&) { return 1000; });

    app.ShowMessage("hello");

    // Ticks at 20, 40 and so on up to 1000 make 1000 / 20 = 50, counting the one due just as the
    // box closes.
    EXPECT_EQ(ticks, 50);
    EXPECT_EQ(platform.now(), 1000);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(platform.messageBoxes()[0].text, "hello");
    EXPECT_FALSE(app.MessageBoxOpen());
}

TEST_F(MessageBoxTest, ASecondBoxWhileOneIsOpenIsDropped) {
    auto* timer = app.Create<Timer>();
    timer->SetInterval(10);
    timer->OnTimer = [&](toolkit::Object*) { app.ShowMessage("again"); };
    platform.setMessageBoxDuration([](const std::string&) { return 100; });

    app.ShowMessage("first");
    // The ticks from 10 to 100 each asked for a box; none was shown then or queued for later.
    EXPECT_EQ(platform.messageTexts(), (std::vector<std::string>{"first"}));

    // Once the first is dismissed, the next failure shows again.
    platform.setMessageBoxDuration([](const std::string&) { return 0; });
    // The clock stands at 100, so this reaches the tick at 110 and shows one more box.
    platform.advance(10);
    EXPECT_EQ(platform.messageTexts(), (std::vector<std::string>{"first", "again"}));
}

TEST_F(MessageBoxTest, ABoxKeepsItsKind) {
    app.ShowMessage("note");
    app.ShowMessage("cannot open", toolkit::MessageKind::Error);
    ASSERT_EQ(platform.messageBoxes().size(), 2u);
    EXPECT_EQ(platform.messageBoxes()[0].kind, toolkit::MessageKind::Information);
    EXPECT_EQ(platform.messageBoxes()[1].kind, toolkit::MessageKind::Error);
}

TEST_F(MessageBoxTest, TextsAreTranslatedByTheCatalogueOrShownAsTheyAre) {
    EXPECT_EQ(app.Translate("請選擇通訊埠"), "請選擇通訊埠");
    platform.setCatalogue({{"請選擇通訊埠", "Choose a port"}});
    EXPECT_EQ(app.Translate("請選擇通訊埠"), "Choose a port");
    // A text the catalogue lacks comes back unchanged.
    EXPECT_EQ(app.Translate("Go !!"), "Go !!");
}

TEST_F(MessageBoxTest, ExceptionsGoToTheStandardBox) {
    app.ShowException(std::runtime_error("boom"));
    EXPECT_EQ(platform.exceptions(), (std::vector<std::string>{"boom"}));
}

} // namespace
