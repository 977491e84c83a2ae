#pragma once

#include <app/english_texts.h>
#include <app/unit1.h>
#include <assets/assets.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The main window on the headless toolkit, with a fake phone on every COM port.
struct MainWindowFixture : ::testing::Test {
    static constexpr serial::fake::FakePort* none = nullptr;
    static constexpr std::uint32_t linesUp = serial::MS_CTS_ON | serial::MS_DSR_ON;

    serial::fake::FakePorts ports;
    toolkit::headless::HeadlessPlatform platform;
    std::unique_ptr<toolkit::Application> app;
    TForm1* form = nullptr;
    // The user reads Chinese: no catalogue, the program's own texts. Otherwise English.
    bool chinese = false;

    static toolkit::Canvas desktopPicture() {
        toolkit::Canvas picture(1280, 1024);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1280; ++x)
                picture.SetPixel(x, y, toolkit::rgb(x * 3, y * 5, (x ^ y) | 1));
        return picture;
    }

    void SetUp() override {
        if (chinese) {
            platform.setCatalogue({});
        } else {
            const auto english = englishTexts();
            platform.setCatalogue({english.begin(), english.end()});
        }
        platform.setDesktop(desktopPicture());
        app = std::make_unique<toolkit::Application>(platform);
        form = app->CreateForm<TForm1>(ports);
    }

    // "Go !!" on `port` (0 is COM1), whose phone holds CTS and DSR.
    serial::fake::FakePort& connect(int port) {
        serial::fake::FakePort& phone = ports.port("COM" + std::to_string(port + 1));
        phone.modemBits = linesUp;
        platform.select(*form->ComboPort, port);
        platform.click(*form->btnConnect);
        return phone;
    }

    // Connects on COM1 and plays the whole handshake.
    serial::fake::FakePort& drive() {
        serial::fake::FakePort& phone = connect(0);
        platform.advance(3500);
        return phone;
    }

    static std::string report(const std::string& key, bool pressed) {
        return "\r\n+CKEV: " + key + "," + (pressed ? "1" : "0") + "\r\n";
    }

    // The frame a car drawn on its own gives: the snapshot with the car at X, Y, Angle.
    toolkit::Canvas expectedFrame(int X, int Y, int Angle, bool lampPhase) {
        auto* scratch = form->Create<toolkit::Image>(form);
        scratch->SetBounds(0, 0, 1280, 1024);
        scratch->SetVisible(false);
        Car reference(*form->imgBackground, *form);
        reference.InitCarState();
        reference.BuildAngleTables();
        reference.CaptureSprites(assets::carOff(), assets::carOn());
        reference.LampPhase = lampPhase;
        reference.DrawCar(*scratch, X, Y, Angle);
        return scratch->GetCanvas();
    }
};
