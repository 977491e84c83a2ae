#include "main_window_fixture.h"

#include <app/texts.h>

#include <map>

using serial::fake::Op;
using toolkit::KeyCode;
using toolkit::ShiftState;
using toolkit::vkDown;
using toolkit::vkEscape;
using toolkit::vkReturn;
using toolkit::vkSpace;
using toolkit::vkUp;

namespace {

using Keyboard = MainWindowFixture;

void press(MainWindowFixture& f, KeyCode key, ShiftState shift = {}) {
    f.platform.pressKey(*f.form, key, shift);
}

TEST_F(Keyboard, TheFirstFocusIsThePortSelectorSoSpaceDoesNotQuit) {
    EXPECT_EQ(form->ActiveControl(), form->ComboPort);
    press(*this, vkSpace);
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(platform.messageBoxes().empty());
}

TEST_F(Keyboard, EscapeAndCtrlQCloseLikeExitAtEveryStage) {
    struct Case {
        const char* what;
        KeyCode key;
        ShiftState shift;
        int stage; // 0 selecting, 1 connecting, 2 driving
    };
    for (const Case& c : {Case{"Esc, selecting", vkEscape, {}, 0},
                          Case{"Ctrl+Q, selecting", 'Q', {.Ctrl = true}, 0},
                          Case{"Esc, connecting", vkEscape, {}, 1},
                          Case{"Ctrl+Q, driving", 'Q', {.Ctrl = true}, 2}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.stage >= 1)
            connect(0);
        if (c.stage == 2)
            platform.advance(3500);
        press(*this, c.key, c.shift);
        EXPECT_TRUE(app->Terminated());
        EXPECT_FALSE(form->Visible());
        EXPECT_FALSE(form->Comm1->PortOpen());
        EXPECT_TRUE(platform.messageBoxes().empty());
    }
}

TEST_F(Keyboard, OtherKeysAndChordsDoNotClose) {
    for (auto [key, shift] : {std::pair<KeyCode, ShiftState>{'Q', {}},
                              {'Q', {.Shift = true, .Ctrl = true}},
                              {vkEscape, {.Shift = true}},
                              {'W', {.Ctrl = true}}}) {
        press(*this, key, shift);
        EXPECT_FALSE(app->Terminated()) << key;
    }
}

TEST_F(Keyboard, ArrowsPickAPortAndEnterGoes) {
    ports.port("COM2").modemBits = linesUp;
    press(*this, vkDown);
    press(*this, vkDown);
    press(*this, vkDown);
    press(*this, vkUp);
    EXPECT_EQ(form->ComboPort->ItemIndex(), 1);
    press(*this, vkReturn);
    const auto opens = ports.callsOf(Op::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].port, "COM2");
    EXPECT_TRUE(form->Label1->Visible());
    // The selector is gone; Enter does nothing more.
    press(*this, vkReturn);
    EXPECT_EQ(ports.callsOf(Op::Open).size(), 1u);
    EXPECT_TRUE(platform.messageBoxes().empty());
}

TEST_F(Keyboard, EnterWithNoPortPickedAsksForOne) {
    press(*this, vkReturn);
    EXPECT_EQ(platform.messageTexts(), (std::vector<std::string>{"Choose a port first."}));
    EXPECT_TRUE(ports.calls().empty());
}

using Language = MainWindowFixture;

// The program's own Chinese texts stay the source; the catalogue puts them in the user's
// language, and the texts the program has always shown in English stay English.
TEST_F(Language, TheSelectorsTextsComeFromTheCatalogue) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        TearDown();
        chinese = !english;
        SetUp();
        EXPECT_EQ(form->ComboPort->Text(), english ? "Choose a port" : "請選擇通訊埠");
        EXPECT_EQ(form->btnConnect->Caption(), "Go !!");
        EXPECT_EQ(form->Button2->Caption(), "Exit");
        platform.click(*form->btnConnect);
        ASSERT_FALSE(platform.messageBoxes().empty());
        EXPECT_EQ(platform.messageBoxes().back().text,
                  english ? "Choose a port first." : "請先選擇通訊埠編號。");
    }
}

// Every text the program shows has its English, with the same places for what is filled in,
// and the catalogue holds no text the program no longer shows.
TEST(Catalogue, EveryTextHasItsEnglish) {
    const auto english = englishTexts();
    const std::map<std::string, std::string> catalogue(english.begin(), english.end());
    for (texts::Id id : texts::all()) {
        const std::string source(texts::source(id));
        SCOPED_TRACE(source);
        const auto found = catalogue.find(source);
        ASSERT_NE(found, catalogue.end());
        EXPECT_FALSE(found->second.empty());
        for (const std::string place : {"%1", "%2"})
            EXPECT_EQ(source.find(place) == std::string::npos,
                      found->second.find(place) == std::string::npos);
        // The catalogue's markup is undone: quoted names keep their quotes, nothing of an
        // entity is left behind.
        if (source.find("\u300cGo !!\u300d") != std::string::npos) {
            EXPECT_NE(found->second.find("\"Go !!\""), std::string::npos) << found->second;
        }
        for (const std::string entity : {"&quot", "&amp", "&lt", "&gt", "&apos", ";Go"})
            EXPECT_EQ(found->second.find(entity), std::string::npos) << found->second;
    }
    EXPECT_EQ(catalogue.size(), texts::all().size());
}

using PortSelector = MainWindowFixture;

const std::string dash = " \u2014 ";

TEST_F(PortSelector, EachNameSaysWhatItLeadsToAndTheListIsLookedUpAsItOpens) {
    const int atStart = ports.listings();
    EXPECT_GE(atStart, 1);
    ports.port("COM2").description = "Bluetooth serial port /dev/rfcomm0";
    EXPECT_EQ(form->ComboPort->Items()[1], "COM2"); // not yet looked up again
    platform.dropDown(*form->ComboPort);
    EXPECT_EQ(ports.listings(), atStart + 1);
    const auto& items = form->ComboPort->Items();
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items[0], "COM1");
    EXPECT_EQ(items[1], "COM2" + dash + "Bluetooth serial port /dev/rfcomm0");
    EXPECT_EQ(items[14], "COM15");
}

TEST_F(PortSelector, ADescribedItemOpensItsNameAndKeepsItsPickAcrossALookUp) {
    ports.port("COM3").description = "Nokia 6310i (USB)";
    platform.dropDown(*form->ComboPort);
    platform.select(*form->ComboPort, 2);
    ports.port("COM1").description = "Virtual phone /dev/pts/4";
    platform.dropDown(*form->ComboPort);
    EXPECT_EQ(form->ComboPort->ItemIndex(), 2);
    EXPECT_EQ(form->ComboPort->Text(), "COM3" + dash + "Nokia 6310i (USB)");
    ports.port("COM3").modemBits = linesUp;
    platform.click(*form->btnConnect);
    const auto opens = ports.callsOf(Op::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].port, "COM3");
}

TEST_F(PortSelector, AnOpenFailureNamesThePortAndSaysWhatWasPassedOver) {
    serial::fake::FakePort& com2 = ports.port("COM2");
    com2.description = "/dev/rfcomm0, not present";
    com2.openFailure = serial::OpenFailure{serial::OpenFailure::Kind::NoSuchDevice,
                                           "/dev/ttyS1",
                                           "No such file or directory",
                                           {"/home/ann/.config/deskcar/ports is skipped: group or "
                                            "others can write to it."}};
    platform.dropDown(*form->ComboPort);
    connect(1);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    const std::string& text = platform.messageBoxes()[0].text;
    EXPECT_EQ(text.rfind("Cannot open COM2 (/dev/ttyS1): there is no such device.", 0), 0u) << text;
    EXPECT_NE(text.find("\n\n/home/ann/.config/deskcar/ports is skipped: group or others can "
                        "write to it."),
              std::string::npos)
        << text;
}

} // namespace
