// deskcar's main window with the smartphone entry in its selector, on the headless toolkit: the
// session with the inside phone is the session of a phone on a cable.
#include <app/english_texts.h>
#include <app/unit1.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>
#include <smartphone/inside_phone.h>
#include <smartphone/smartphone_ports.h>

#include <memory>
#include <string>
#include <vector>

using phone_tool::PhoneKey;

namespace {

struct SmartphoneSession : ::testing::Test {
    serial::fake::FakePorts wired;
    smartphone::InsidePhone phone;
    smartphone::SmartphonePorts ports{wired, phone};
    toolkit::headless::HeadlessPlatform platform;
    std::unique_ptr<toolkit::Application> app;
    TForm1* form = nullptr;

    void SetUp() override {
        const auto english = englishTexts();
        platform.setCatalogue({english.begin(), english.end()});
        app = std::make_unique<toolkit::Application>(platform);
        form = app->CreateForm<TForm1>(ports);
    }
    void TearDown() override {
        app.reset();
        Form1 = nullptr;
    }
};

// Wherever the entry lands (COM9, or COM15 when a device has COM9), the open list shows it
// without scrolling: a newcomer who opens the list sees every row.
TEST_F(SmartphoneSession, TheOpenListShowsEveryRowTheEntryAmongThem) {
    for (const bool com9Taken : {false, true}) {
        if (com9Taken)
            wired.port("COM9").description = {serial::Description::Kind::Device, "/dev/ttyUSB0"};
        platform.dropDown(*form->ComboPort);
        const std::vector<std::string>& items = form->ComboPort->Items();
        const std::size_t entry = com9Taken ? 14 : 8;
        ASSERT_LT(entry, items.size());
        EXPECT_NE(items[entry].find("Any smartphone"), std::string::npos) << items[entry];
        EXPECT_LE(items.size(), static_cast<std::size_t>(form->ComboPort->DropDownCount()));
    }
}

TEST_F(SmartphoneSession, GoOnTheEntryPlaysTheHandshakeAndThePagesKeysDriveTheCar) {
    platform.dropDown(*form->ComboPort);
    ASSERT_EQ(form->ComboPort->Items()[8], "COM9 \u2014 Any smartphone (keypad page)");
    platform.select(*form->ComboPort, 8);
    platform.click(*form->btnConnect);
    EXPECT_TRUE(phone.connected());
    EXPECT_TRUE(form->Label1->Visible());

    // The phone's screen at each step of the handshake, as the page shows it.
    const struct {
        int at;
        std::string menu, dialog;
        bool reporting;
    } timeline[] = {
        {1999, "", "", false},
        {2000, "Ruvelta", "", false},
        {2500, "Ruvelta", "Bluetooth Car Speed=3", false},
        {3500, "Ruvelta", "Bluetooth Car Speed=3", true},
    };
    const auto start = platform.now();
    for (const auto& step : timeline) {
        platform.advanceTo(start + step.at);
        const auto screen = phone.screen();
        EXPECT_EQ(screen.menu, step.menu) << step.at;
        EXPECT_EQ(screen.dialog, step.dialog) << step.at;
        EXPECT_EQ(screen.reporting, step.reporting) << step.at;
    }
    platform.advance(20);
    EXPECT_TRUE(form->TimerCar->Enabled());
    EXPECT_FALSE(form->ComboPort->Visible());

    const int startY = form->car->CarY;
    phone.press(PhoneKey::Digit1);
    platform.advance(200);
    EXPECT_EQ(form->PhoneLink->Key, '1');
    EXPECT_TRUE(form->PhoneLink->Pressed);
    EXPECT_LT(form->car->CarY, startY) << "forward is up the screen at heading 0";
    phone.release(PhoneKey::Digit1);
    platform.advance(100);
    const int stoppedY = form->car->CarY;
    platform.advance(200);
    EXPECT_FALSE(form->PhoneLink->Pressed);
    EXPECT_EQ(form->car->CarY, stoppedY);

    // A speed key is echoed to the phone's dialog, as on a cable.
    phone.press(PhoneKey::Star);
    platform.advance(100);
    EXPECT_EQ(form->TimerCar->Interval(), 60u);
    EXPECT_EQ(phone.screen().dialog, "Bluetooth Car Speed=1");

    form->Close();
    EXPECT_FALSE(phone.connected());
    EXPECT_TRUE(platform.messageTexts().empty());
}

} // namespace
