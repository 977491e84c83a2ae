#include <gtest/gtest.h>
#include <phone_tool/phone_placement.h>

namespace phone_tool {
namespace {

// What must stay in sight on deskcar's pane at the start: the car at 512,384, the port
// selector's bubble with its list and "Go !!", and the legend panel with "Exit".
const QRect carStart(QPoint(452, 330), QPoint(572, 438));
const QRect selector(QPoint(355, 384), QPoint(502, 438));
const QRect exitPanel(QPoint(8, 8), QPoint(263, 103));

const QSize phone(310, 692);

TEST(PhonePlacement, BesideThePaneWhenTheScreenHasRoomThere) {
    const struct {
        const char* screen;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"wider", QRect(0, 0, 1920, 1080), QPoint(1288, 0)},
        {"wider, with a panel on top", QRect(0, 27, 1920, 1053), QPoint(1288, 27)},
        {"taller only", QRect(0, 0, 1280, 1800), QPoint(0, 1032)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phonePlacement({c.available}, phone), c.expected) << c.screen;
    }
}

TEST(PhonePlacement, OtherwiseACornerThatLeavesTheStartInSight) {
    for (const QRect available : {QRect(0, 0, 1280, 1024), QRect(0, 0, 1024, 768),
                                  QRect(0, 0, 1366, 768), QRect(0, 32, 1280, 992)}) {
        const QRect window(phonePlacement({available}, phone), phone);
        EXPECT_TRUE(available.contains(window)) << available.width() << "x" << available.height();
        for (const QRect& keep : {carStart, selector, exitPanel}) {
            EXPECT_FALSE(window.intersects(keep)) << available.width() << "x" << available.height();
        }
    }
}

// A monitor beside the one the pane fills has the room: the phone goes there, not over the pane.
TEST(PhonePlacement, OnAnotherMonitorWhenThePanesHasNoRoom) {
    const struct {
        const char* layout;
        std::vector<QRect> monitors;
        QPoint expected;
    } cases[] = {
        {"1280x1024, and 1280x1024 to its right",
         {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024)},
         QPoint(1288, 0)},
        {"1024x768, and 1920x1080 to its right",
         {QRect(0, 0, 1024, 768), QRect(1024, 0, 1920, 1080)},
         QPoint(1288, 0)},
        {"1280x1024, and 1920x1080 below it",
         {QRect(0, 0, 1280, 1024), QRect(0, 1024, 1920, 1080)},
         QPoint(1288, 1024)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phonePlacement(c.monitors, phone), c.expected) << c.layout;
}

TEST(PhonePlacement, ATooSmallScreenKeepsTheTitleBarInReach) {
    for (const QRect available : {QRect(0, 0, 800, 600), QRect(0, 0, 300, 400)}) {
        const QPoint at = phonePlacement({available}, phone);
        EXPECT_GE(at.x(), 0);
        EXPECT_EQ(at.y(), 0);
        EXPECT_LE(at.x() + phone.width(), std::max(available.width(), phone.width()));
    }
}

} // namespace
} // namespace phone_tool
