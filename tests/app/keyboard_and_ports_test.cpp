/*
 * Works the main window as a user would, by keys, clicks and dropped-down lists on the headless
 * platform, with fake ports in place of serial devices. What the user would notice is read back
 * from the form's controls, the platform's message boxes and the calls the fake ports recorded.
 * The first tests cover the keyboard, the next the texts in both languages and the catalogue
 * behind them, and the last how ports are described, opened and reported when they fail. Tests
 * that need a fresh window or another language run TearDown and SetUp themselves.
 */
#include "main_window_fixture.h"

#include <app/texts.h>

#include <algorithm>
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

// The key goes to the form, not to a chosen control, so the result depends on where the focus is.
// Without a shift argument no modifier is held.
void press(MainWindowFixture& f, KeyCode key, ShiftState shift = {}) {
    f.platform.pressKey(*f.form, key, shift);
}

TEST_F(Keyboard, TheFirstFocusIsThePortSelectorSoSpaceDoesNotQuit) {
    EXPECT_EQ(form->ActiveControl(), form->ComboPort);
    press(*this, vkSpace);
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(platform.messageBoxes().empty());
}

// A stage includes those before it: 1 clicks through to an open port, and 2 also lets 3500 ms
// pass, by when the car is being driven. Closing has to release the port at each of them.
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
        // The first TearDown undoes the SetUp that the test framework ran, and the framework's own
        // TearDown matches the last SetUp, so the calls stay paired and each case starts with a
        // new, unterminated application.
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

// The modifiers must match exactly: Ctrl+Shift+Q is not Ctrl+Q, and Shift+Esc is not Esc. The
// window is kept from one key to the next, as none of them may close it.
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
    // The modem lines must be up before the port is opened, as with a phone that is already there.
    ports.port("COM2").modemBits = linesUp;
    press(*this, vkDown);
    // Nothing is picked at first, so three times Down goes to items 0, 1 and 2, and Up returns to
    // 1, which is COM2.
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
    // The box alone would not show that the ports were left alone; the empty call record does.
    EXPECT_TRUE(ports.calls().empty());
}

using Language = MainWindowFixture;

// The program's own Chinese texts stay the source; the catalogue puts them in the user's
// language, and the texts the program has always shown in English stay English.
TEST_F(Language, TheSelectorsTextsComeFromTheCatalogue) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        TearDown();
        // The language has to be chosen before SetUp builds the new window, since the texts are
        // put into the controls from the catalogue.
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
    // The source text is the key, so looking up each id's source finds a missing translation, and
    // the count at the end finds a leftover one.
    const auto english = englishTexts();
    const std::map<std::string, std::string> catalogue(english.begin(), english.end());
    for (texts::Id id : texts::all()) {
        const std::string source(texts::source(id));
        SCOPED_TRACE(source);
        const auto found = catalogue.find(source);
        ASSERT_NE(found, catalogue.end());
        EXPECT_FALSE(found->second.empty());
        // Only the presence of each place is compared, not its position, because a translation may
        // need its words in another order.
        for (const std::string place : {"%1", "%2", "%3"})
            EXPECT_EQ(source.find(place) == std::string::npos,
                      found->second.find(place) == std::string::npos);
        // The catalogue's markup is undone: quoted names keep their quotes, nothing of an
        // entity is left behind.
        if (source.find("\u300cGo !!\u300d") != std::string::npos) {
            // The source has the button's name in corner brackets, and the English must have it in
            // plain double quotes.
            EXPECT_NE(found->second.find("\"Go !!\""), std::string::npos) << found->second;
        }
        // The last of these catches an entity that was only half undone: "&quot;Go" with its front
        // part taken off would leave ";Go".
        for (const std::string entity : {"&quot", "&amp", "&lt", "&gt", "&apos", ";Go"})
            EXPECT_EQ(found->second.find(entity), std::string::npos) << found->second;
    }
    // With every id found above, equal counts leave no room for an unused entry. Two ids sharing
    // one source would make the map smaller than the list and fail here too.
    EXPECT_EQ(catalogue.size(), texts::all().size());
}

// The program's own texts are Chinese but for the few it has always shown in English, which
// read the same in both languages; none is left in English by mistake.
TEST(Catalogue, EveryTextIsChineseUnlessItWasAlwaysEnglish) {
    const auto english = englishTexts();
    const std::map<std::string, std::string> catalogue(english.begin(), english.end());
    const auto chinese = [](const std::string& text) {
        // In UTF-8 every byte of a character outside ASCII has its high bit set, so this tells
        // whether the text is more than plain ASCII. The mask works whether char is signed or not.
        return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    };
    for (texts::Id id : texts::all()) {
        const std::string source(texts::source(id));
        const auto found = catalogue.find(source);
        ASSERT_NE(found, catalogue.end()) << source;
        // The joins of other texts hold no words of their own.
        if (source == "%1%2")
            continue;
        // A text passes by holding a character outside ASCII or by having itself as its English,
        // as "Go !!" does. A plain English source with a different translation fails.
        EXPECT_TRUE(chinese(source) || found->second == source) << source;
    }
}

using PortSelector = MainWindowFixture;

// After each ports directory passed over: where the names it maps lead instead.
const std::string fallback = " The names it maps are looked up in the other ports folder "
                             "instead, or else open the system's own serial ports: COM1 is "
                             "/dev/ttyS0, and so on.";

// Stands between a port's name and its description in a list item. Only the name before it is used
// to open the port.
const std::string dash = " \u2014 ";

TEST_F(PortSelector, EachNameSaysWhatItLeadsToAndTheListIsLookedUpAsItOpens) {
    // Counted after the window is built, so that the single look-up made by dropping the list down
    // can be told from those made at the start.
    const int atStart = ports.listings();
    EXPECT_GE(atStart, 1);
    ports.port("COM2").description = {serial::Description::Kind::BluetoothSerialPort,
                                      "/dev/rfcomm0"};
    EXPECT_EQ(form->ComboPort->Items()[1], "COM2"); // not yet looked up again
    platform.dropDown(*form->ComboPort);
    EXPECT_EQ(ports.listings(), atStart + 1);
    const auto& items = form->ComboPort->Items();
    ASSERT_EQ(items.size(), 15u);
    // A port with no description shows its bare name, without the dash.
    EXPECT_EQ(items[0], "COM1");
    EXPECT_EQ(items[1], "COM2" + dash + "Bluetooth serial port /dev/rfcomm0");
    EXPECT_EQ(items[14], "COM15");
}

// The second look-up changes the text of COM1 while COM3 is picked. The pick must stay on item 2,
// and the call to open must get "COM3", not the whole text shown in the list.
TEST_F(PortSelector, ADescribedItemOpensItsNameAndKeepsItsPickAcrossALookUp) {
    ports.port("COM3").description = {serial::Description::Kind::UsbDevice, "/dev/ttyACM0",
                                      "Nokia 6310i"};
    platform.dropDown(*form->ComboPort);
    platform.select(*form->ComboPort, 2);
    ports.port("COM1").description = {serial::Description::Kind::VirtualPhone, "/dev/pts/4"};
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
    // Taken before the local string below, which is also called ports and hides the fixture's fake
    // ports for the rest of the test.
    serial::fake::FakePort& com2 = ports.port("COM2");
    com2.description = {serial::Description::Kind::NotPresent, "/dev/rfcomm0"};
    const std::string ports = "/home/ann/.config/deskcar/ports";
    // The device in the failure differs on purpose from the one in the description. The box must
    // name /dev/ttyS1, which was tried, while the list shows /dev/rfcomm0. The system's own error
    // text is left out of the box, since the kind of failure already has its wording.
    com2.openFailure =
        serial::OpenFailure{serial::OpenFailure::Kind::NoSuchDevice,
                            "/dev/ttyS1",
                            "No such file or directory",
                            {{ports, ports, serial::SkippedDirectory::Why::WritableByOthers}},
                            {serial::Advice::Kind::ConnectOrMapPort, "COM2"}};
    platform.dropDown(*form->ComboPort);
    EXPECT_EQ(form->ComboPort->Items()[1], "COM2" + dash + "/dev/rfcomm0, not present");
    connect(1);
    EXPECT_EQ(platform.messageTexts(),
              (std::vector<std::string>{
                  "Cannot open COM2 (/dev/ttyS1): there is no such device. Check that the phone "
                  "is connected, or map COM2 to its serial device in ~/.config/deskcar/ports."
                  "\n\n" +
                  ports + " is skipped: group or others can write to " + ports + " (chmod go-w " +
                  ports + ")." + fallback}));
}

// What a Chinese user reads beside the names and when a port will not open: no English but
// the facts.
TEST_F(PortSelector, AChineseUserIsToldInChinese) {
    TearDown();
    chinese = true;
    SetUp();
    // The USB device has no name of its own here, so the list falls back to a general term for it,
    // in Chinese as well.
    ports.port("COM1").description = {serial::Description::Kind::UsbDevice, "/dev/ttyACM0", ""};
    ports.port("COM2").description = {
        serial::Description::Kind::BluetoothPhoneOff, {}, "Nokia 6310i"};
    ports.port("COM2").openFailure = serial::OpenFailure{serial::OpenFailure::Kind::BluetoothOff,
                                                         "Nokia 6310i",
                                                         {},
                                                         {},
                                                         {serial::Advice::Kind::SwitchBluetoothOn}};
    platform.dropDown(*form->ComboPort);
    EXPECT_EQ(form->ComboPort->Items()[0], "COM1" + dash + "USB 序列裝置（USB）");
    EXPECT_EQ(form->ComboPort->Items()[1], "COM2" + dash + "Nokia 6310i（藍牙已關閉）");
    connect(1);
    EXPECT_EQ(
        platform.messageTexts(),
        (std::vector<std::string>{"無法開啟 COM2（Nokia 6310i（藍牙））：藍牙已關閉。請在桌面的"
                                  "藍牙設定中開啟藍牙（或執行：bluetoothctl power on），然後"
                                  "再按一次「Go !!」。"}));
}

// A ports directory passed over is said on standard error too, in the user's language, as the
// ports first find it so.
TEST_F(PortSelector, APassedOverDirectoryIsSaidOnStandardError) {
    ASSERT_TRUE(ports.OnPassedOver);
    testing::internal::CaptureStderr();
    // Called directly, as the ports would call it, so the wording can be checked without a real
    // directory. The first path is the one skipped, the second the one whose owner is wrong.
    ports.OnPassedOver({"/run/user/1000/deskcar/ports", "/run/user/1000/deskcar",
                        serial::SkippedDirectory::Why::OtherOwner});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "deskcar: /run/user/1000/deskcar/ports is skipped: /run/user/1000/deskcar belongs "
              "to another user." +
                  fallback + "\n");
    // The ports belong to the fixture and outlive the application, so a callback left in them
    // would reach into a window that no longer exists. The form pointer is cleared because what it
    // pointed to went with the application.
    app.reset();
    form = nullptr;
    EXPECT_FALSE(ports.OnPassedOver) << "the window is gone";
}

} // namespace
