#include "english_app_fixture.h"

#include <app/toolkit_texts.h>
#include <app/unit1.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using toolkit::DesktopFailure;
using toolkit::WindowSystemRefusal;

// The toolkit's facts in English, word for word as the end-to-end tests and the manual
// show them.
using ToolkitTexts = EnglishAppFixture;

// Sets the kind alone; a test that needs sizes, a platform name or a detail fills them in on the
// result.
DesktopFailure failure(DesktopFailure::Kind kind) {
    DesktopFailure f;
    f.kind = kind;
    return f;
}

TEST_F(ToolkitTexts, EachReasonForNoDesktopPictureSaysWhatWouldHelp) {
    using Kind = DesktopFailure::Kind;
    DesktopFailure offscreen = failure(Kind::NotADesktop);
    offscreen.platform = "offscreen";
    DesktopFailure wrongSize = failure(Kind::WrongSizeFromXServer);
    wrongSize.width = 640;
    wrongSize.height = 480;
    wrongSize.screenWidth = 1920;
    wrongSize.screenHeight = 1080;
    DesktopFailure beyondMonitors = failure(Kind::NotOnAnyMonitor);
    beyondMonitors.uncovered = {{0, 768, 1024, 1024}, {1024, 900, 1280, 1024}};
    const struct {
        DesktopFailure failure;
        std::string says;
    } cases[] = {
        {offscreen, "the \"offscreen\" display platform cannot read the screen; run deskcar on "
                    "a desktop"},
        {failure(Kind::NoScreen), "there is no screen"},
        {failure(Kind::NothingFromXServer), "the X server returned nothing"},
        {wrongSize, "the X server returned 640x480 pixels for a 1920x1080 screen"},
        {failure(Kind::NoSessionBus),
         "no session bus to reach the screenshot portal; start deskcar from the desktop"},
        {failure(Kind::NoPortal), "no screenshot portal answers; install xdg-desktop-portal and "
                                  "your desktop's portal backend"},
        {failure(Kind::PortalTurnedDown),
         "the screenshot portal turned the request down; check the desktop's portal backend"},
        {failure(Kind::NotAllowed), "the screenshot was not allowed; allow deskcar screenshots "
                                    "in the desktop's privacy settings"},
        {failure(Kind::PortalFailed), "the screenshot portal could not take the screenshot"},
        {failure(Kind::PortalNoAnswer),
         "the screenshot portal did not answer in time; restart the desktop's portal"},
        {failure(Kind::PortalPictureUnreadable),
         "the screenshot portal's picture could not be read"},
        {failure(Kind::PortalNoPicture), "the screenshot portal gave no picture"},
        {beyondMonitors, "no monitor shows the pane from 0,768 to 1280,1024"},
    };
    for (const auto& c : cases) {
        const std::string notice = "No picture of the desktop: " + c.says + ".";
        EXPECT_EQ(texts::desktopFailure(*app, c.failure), notice);
        // No detail from the system: standard error says just the same.
        EXPECT_EQ(texts::desktopFailureLine(*app, c.failure), notice);
    }
}

TEST_F(ToolkitTexts, StandardErrorAddsWhatTheSystemSaid) {
    DesktopFailure noPortal = failure(DesktopFailure::Kind::NoPortal);
    noPortal.detail = "org.freedesktop.DBus.Error.ServiceUnknown";
    EXPECT_EQ(texts::desktopFailure(*app, noPortal),
              "No picture of the desktop: no screenshot portal answers; install "
              "xdg-desktop-portal and your desktop's portal backend.");
    EXPECT_EQ(texts::desktopFailureLine(*app, noPortal),
              "No picture of the desktop: no screenshot portal answers; install "
              "xdg-desktop-portal and your desktop's portal backend. "
              "(org.freedesktop.DBus.Error.ServiceUnknown)");

    // The same app answers in the other language from here on, so the texts are looked up at each
    // call, not kept from start-up. The brackets change too, to full-width ones with no space
    // before them.
    platform.setCatalogue({});
    EXPECT_EQ(texts::desktopFailureLine(*app, noPortal),
              "無法取得桌面的畫面：沒有任何螢幕截圖入口回應；請安裝 xdg-desktop-portal 和你的桌面"
              "所用的入口後端。（org.freedesktop.DBus.Error.ServiceUnknown）");
}

// The English is the toolkit's own for any other catcher, word for word.
TEST_F(ToolkitTexts, WhatTheWindowSystemRefusedIsSaidAsTheToolkitSaysIt) {
    for (const WindowSystemRefusal& refusal :
         {WindowSystemRefusal::window(1400), WindowSystemRefusal::control(8)})
        EXPECT_EQ(texts::windowSystemRefusal(*app, refusal), refusal.what());

    // From here the wording no longer equals what(), but the error number 1400 must still come
    // through.
    platform.setCatalogue({});
    EXPECT_EQ(texts::windowSystemRefusal(*app, WindowSystemRefusal::window(1400)),
              "系統拒絕建立視窗（錯誤 1400）");
}

// Standard error says why, once, with the system's words, in the user's language; the user
// who started the program from a menu reads it on the plain backdrop that stands in, below the
// key legend.
TEST(DesktopMissing, TheWindowSaysWhyOnThePictureAndOnStandardError) {
    serial::fake::FakePorts ports;
    toolkit::headless::HeadlessPlatform platform;
    DesktopFailure refused = failure(DesktopFailure::Kind::NotAllowed);
    refused.detail = "response 2";
    platform.failDesktop(refused);
    auto app = std::make_unique<toolkit::Application>(platform);
    testing::internal::CaptureStderr();
    TForm1* form = app->CreateForm<TForm1>(ports);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "deskcar: 無法取得桌面的畫面：螢幕截圖未獲允許；請在桌面的隱私權設定中允許 deskcar "
              "截圖。（response 2）\n");
    const std::string notice =
        "無法取得桌面的畫面：螢幕截圖未獲允許；請在桌面的隱私權設定中允許 deskcar 截圖。";
    const auto& drawn = platform.drawnTexts();
    ASSERT_EQ(drawn.size(), 2u);
    // A dark shadow first, one pixel down and right, then the words in white.
    EXPECT_EQ(drawn[0].x, 13);
    EXPECT_EQ(drawn[0].y, 113);
    EXPECT_EQ(drawn[0].text, notice);
    EXPECT_EQ(drawn[1].x, 12);
    EXPECT_EQ(drawn[1].y, 112);
    EXPECT_EQ(drawn[1].text, notice);
    EXPECT_EQ(drawn[1].font.Color, toolkit::rgb(255, 255, 255));
    EXPECT_EQ(drawn[1].maxWidth, 1280 - 24);
    // The backdrop: a slate-blue wash, darker towards the bottom.
    const toolkit::Canvas& picture = form->imgBackground->GetCanvas();
    EXPECT_EQ(picture.Pixel(640, 0), toolkit::rgb(70, 110, 150));
    EXPECT_EQ(picture.Pixel(0, 1023), toolkit::rgb(46, 62, 102));
}

// Where no monitor shows part of the pane, that part is the backdrop and the notice says which.
TEST_F(ToolkitTexts, APaneBeyondTheMonitorsShowsTheDesktopWhereTheyAreAndSaysWhereNot) {
    serial::fake::FakePorts ports;
    toolkit::Canvas desktop(1280, 1024, toolkit::rgb(1, 2, 3));
    platform.setDesktop(desktop);
    DesktopFailure beyond = failure(DesktopFailure::Kind::NotOnAnyMonitor);
    beyond.uncovered = {{0, 768, 1024, 1024}};
    platform.failDesktop(beyond);
    testing::internal::CaptureStderr();
    TForm1* form = app->CreateForm<TForm1>(ports);
    const std::string notice = "No picture of the desktop: no monitor shows the pane from 0,768 "
                               "to 1024,1024.";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "deskcar: " + notice + "\n");
    ASSERT_EQ(platform.drawnTexts().size(), 2u);
    EXPECT_EQ(platform.drawnTexts()[1].text, notice);
    const toolkit::Canvas& picture = form->imgBackground->GetCanvas();
    for (auto [x, y] : {std::pair{0, 0}, {1023, 767}, {1024, 768}, {1279, 1023}, {640, 112}})
        EXPECT_EQ(picture.Pixel(x, y), toolkit::rgb(1, 2, 3)) << x << "," << y;
    for (auto [x, y] : {std::pair{0, 768}, {1023, 1023}, {500, 900}})
        EXPECT_NE(picture.Pixel(x, y), toolkit::rgb(1, 2, 3)) << x << "," << y;
    app.reset(); // before the ports the window uses
}

// A desktop wholly pictured needs no notice.
TEST_F(ToolkitTexts, AWholeDesktopIsShownAsItIs) {
    serial::fake::FakePorts ports;
    app->CreateForm<TForm1>(ports);
    EXPECT_TRUE(platform.drawnTexts().empty());
    app.reset(); // before the ports the window uses
}

} // namespace
