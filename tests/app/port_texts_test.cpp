/*
 * Checks the wording that the texts functions give to facts about serial ports: why a port did not
 * open, what a port leads to, and why a Bluetooth link is gone. Each English test walks a table
 * that pairs one set of facts with the full sentence expected, so a changed word, space or full
 * stop fails its row. The facts are plain values built in the table, and no port is opened. The
 * last test empties the catalogue on the fixture's platform and expects the program's own Chinese
 * from the same kind of facts.
 */
#include "english_app_fixture.h"

#include <app/port_texts.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

namespace {

using serial::Advice;
using serial::Description;
using serial::GoneDetail;
using serial::OpenFailure;
using serial::Process;
using serial::SkippedDirectory;

// The serial ports' facts in English, word for word as the end-to-end tests and the manual
// show them.
using PortTexts = EnglishAppFixture;

// After each ports directory passed over: where the names it maps lead instead.
const std::string fallback = " The names it maps are looked up in the other ports folder "
                             "instead, or else open the system's own serial ports: COM1 is "
                             "/dev/ttyS0, and so on.";
// Shared by the two English cases that name this process and by the Chinese test. The expected
// texts spell out pid 812 by hand, so a new number here has to be changed there too.
const Process modemManager{812, "ModemManager"};
const Process minicom{900, "minicom"};
// Ends the expected message in the two English rows whose advice has its last field set to true.
// The row held by minicom alone leaves that field out and expects none of this. There is no
// trailing space, because nothing follows it.
const std::string keepModemManagerOff =
    "ModemManager claims phones that look like modems as soon as they are plugged in. To keep "
    "it off this one for good, give the device the udev property ID_MM_DEVICE_IGNORE=1 "
    "(deskcar(6) shows the rule); or stop it while you drive: sudo systemctl stop ModemManager.";
// The part the busy rows have in common: the port, the device in brackets, the reason and the
// first remedy. The trailing space is needed, as each row appends its own advice directly: busy +
// "minicom (pid 900) holds it."
const std::string busy = "Cannot open COM1 (/dev/ttyACM0): the port is busy. Another program "
                         "holds it; close that program and try again. ";
// Three rows start with this and differ only in the advice: unplug a real device, restart the
// named process at the other end, or restart whatever made the pseudo-terminal when no process is
// known.
const std::string leftLocked = "Cannot open COM1 (/dev/pts/3): it was left locked by a program "
                               "that ended without closing it. ";

// A message is put together from the port, the device in brackets, the reason, the advice and then
// a paragraph for each directory passed over. A part without facts drops out with its punctuation:
// with no device the text is "Cannot open COM1: Input/output error.", without empty brackets. A
// process without a name is still listed, as "a program (pid 901)".
TEST_F(PortTexts, AnOpenFailureSaysThePortWhyAndWhatToDo) {
    using Kind = OpenFailure::Kind;
    // The failures are filled by position: kind, device, the system's words, directories passed
    // over, advice. A row that stops early leaves the rest at their defaults, and then no advice
    // is expected. A directory passed over has two paths, the ports directory and the one at
    // fault, which may be its parent, as in the last row. The expected text is a std::string
    // because many rows join it from the shared pieces above.
    const struct {
        const char* what;
        OpenFailure failure;
        std::string says;
    } cases[] = {
        {"no device, Linux",
         {Kind::NoSuchDevice, "/dev/ttyS4", {}, {}, {Advice::Kind::ConnectOrMapPort, "COM1"}},
         "Cannot open COM1 (/dev/ttyS4): there is no such device. Check that the phone is "
         "connected, or map COM1 to its serial device in ~/.config/deskcar/ports."},
        {"no device, Windows",
         {Kind::NoSuchDevice, "\\\\.\\COM1", {}, {}, {Advice::Kind::FindWindowsPort}},
         "Cannot open COM1 (\\\\.\\COM1): there is no such device. Check that the phone is "
         "connected (and paired, for Bluetooth), and which COM port Windows gave it: Device "
         "Manager lists them under Ports (COM & LPT)."},
        {"permission",
         {Kind::PermissionDenied, "/dev/ttyS0", {}, {}, {Advice::Kind::JoinDialoutGroup}},
         "Cannot open COM1 (/dev/ttyS0): permission denied. Your user must be allowed to use "
         "serial devices: on Debian, add it to the dialout group (sudo adduser $USER dialout) "
         "and log in again."},
        {"held by one",
         {Kind::Busy, "/dev/ttyACM0", {}, {}, {Advice::Kind::HeldBy, {}, {minicom}}},
         busy + "minicom (pid 900) holds it."},
        {"held by several, ModemManager among them, one nameless",
         {Kind::Busy,
          "/dev/ttyACM0",
          {},
          {},
          {Advice::Kind::HeldBy, {}, {{1, "systemd"}, modemManager, {901, ""}}, true}},
         busy + "systemd (pid 1), ModemManager (pid 812) and a program (pid 901) hold it. " +
             keepModemManagerOff},
        {"ModemManager out of sight",
         {Kind::Busy,
          "/dev/ttyACM0",
          {},
          {},
          {Advice::Kind::ModemManagerMayHold, {}, {modemManager}, true}},
         busy +
             "ModemManager (pid 812) is running and may hold it; deskcar cannot see which "
             "ports a system service has open. " +
             keepModemManagerOff},
        {"someone out of sight",
         {Kind::Busy, "/dev/ttyACM0", {}, {}, {Advice::Kind::AskFuser, "/dev/ttyACM0"}},
         busy + "deskcar cannot see which program holds it, as it runs as another user; sudo "
                "fuser -v /dev/ttyACM0 names it."},
        {"left locked on a device",
         {Kind::LeftLocked, "/dev/pts/3", {}, {}, {Advice::Kind::UnplugDevice}},
         leftLocked + "Unplugging the device and plugging it in again clears the lock."},
        {"left locked, the other end held",
         {Kind::LeftLocked,
          "/dev/pts/3",
          {},
          {},
          {Advice::Kind::RestartOtherEnd, {}, {{4242, "phone-peer"}}}},
         leftLocked + "The lock lasts while the other end of this pseudo-terminal is open: "
                      "restart phone-peer (pid 4242), which holds that end, and try again."},
        {"left locked, the other end unseen",
         {Kind::LeftLocked,
          "/dev/pts/3",
          {},
          {},
          {Advice::Kind::RestartPseudoTerminalMaker, "/dev/pts/3"}},
         leftLocked + "The lock lasts while the other end of this pseudo-terminal is open: "
                      "restart the program that made /dev/pts/3 and try again."},
        {"Bluetooth off",
         {Kind::BluetoothOff, "Nokia 6310i", {}, {}, {Advice::Kind::SwitchBluetoothOn}},
         "Cannot open COM1 (Nokia 6310i (Bluetooth)): Bluetooth is switched off. Switch it on in "
         "the desktop's Bluetooth settings (or: bluetoothctl power on), then press \"Go !!\" "
         "again."},
        {"not a serial device, nothing to add",
         {Kind::NotASerialDevice, "/dev/tty1"},
         "Cannot open COM1 (/dev/tty1): this is not a serial device."},
        {"the system's words",
         {Kind::Other, "/dev/ttyS0", "Input/output error"},
         "Cannot open COM1 (/dev/ttyS0): Input/output error."},
        {"no device known",
         {Kind::Other, {}, "Input/output error"},
         "Cannot open COM1: Input/output error."},
        {"directories passed over",
         {Kind::NoSuchDevice,
          "/dev/ttyS0",
          {},
          {{"/run/user/7/deskcar/ports", "/run/user/7/deskcar/ports",
            SkippedDirectory::Why::Symlink},
           {"/home/ann/.config/deskcar/ports", "/home/ann/.config/deskcar",
            SkippedDirectory::Why::NotADirectory}}},
         "Cannot open COM1 (/dev/ttyS0): there is no such device.\n\n/run/user/7/deskcar/ports is "
         "skipped: /run/user/7/deskcar/ports is a symlink." +
             fallback +
             "\n\n/home/ann/.config/deskcar/ports is skipped: /home/ann/.config/deskcar is not "
             "a directory." +
             fallback},
    };
    // The port's name is passed separately, since the failure holds only the device behind it.
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed label says which
    // row it was.
    for (const auto& c : cases)
        EXPECT_EQ(texts::openFailure(*app, "COM1", &c.failure), c.says) << c.what;
    // A null failure means that nothing is known about the cause. The message must then be a whole
    // sentence of its own, with neither a colon nor advice.
    EXPECT_EQ(texts::openFailure(*app, "COM1", nullptr), "Cannot open COM1.");
}

// The kind decides which of the facts is shown. A USB device goes by its name and not its path,
// and falls back to "USB serial device" when the name is empty; a plain device shows just its
// path. A default description gives an empty text.
TEST_F(PortTexts, APortSaysWhatItLeadsTo) {
    using Kind = Description::Kind;
    // Filled by position: kind, path, name. The Bluetooth phones leave the path empty and give
    // only a name, so the braces in the middle must stay or the name would land in the path.
    const struct {
        Description description;
        const char* says;
    } cases[] = {
        {{}, ""},
        {{Kind::Device, "/dev/null"}, "/dev/null"},
        {{Kind::NotPresent, "/dev/rfcomm1"}, "/dev/rfcomm1, not present"},
        {{Kind::VirtualPhone, "/dev/pts/4"}, "Virtual phone /dev/pts/4"},
        {{Kind::UsbDevice, "/dev/ttyACM0", "Nokia 6310i"}, "Nokia 6310i (USB)"},
        {{Kind::UsbDevice, "/dev/ttyUSB0", ""}, "USB serial device (USB)"},
        {{Kind::BluetoothSerialPort, "/dev/rfcomm0"}, "Bluetooth serial port /dev/rfcomm0"},
        {{Kind::SerialPort, "/dev/ttyS0"}, "Serial port /dev/ttyS0"},
        {{Kind::BluetoothPhone, {}, "Nokia 6310i"}, "Nokia 6310i (Bluetooth)"},
        {{Kind::BluetoothPhoneOff, {}, "Nokia 6310i"}, "Nokia 6310i (Bluetooth is switched off)"},
        {{Kind::WindowsBluetoothPort, "\\Device\\BthModem0"},
         "Bluetooth serial port (\\Device\\BthModem0)"},
        {{Kind::WindowsUsbDevice, "\\Device\\USBSER000"},
         "USB serial device (\\Device\\USBSER000)"},
        {{Kind::WindowsSerialPort, "\\Device\\Serial0"}, "Serial port (\\Device\\Serial0)"},
        {{Kind::Smartphone}, "Any smartphone (keypad page)"},
    };
    // Rows have no label here; the expected text in the failure output is enough to find the row.
    for (const auto& c : cases)
        EXPECT_EQ(texts::portDescription(*app, c.description), c.says);
}

// The kinds that leave the user with a failed connection mostly share one opening, while a refused
// profile, a silent phone, a dropped link and a link ended here have sentences of their own. None
// gives an empty text.
TEST_F(PortTexts, AGoneBluetoothLinkNamesThePhoneAndThePort) {
    using Kind = GoneDetail::Kind;
    // The form in which the phone and port must appear in the sentences. The call below passes
    // "Nokia 6310i" and "COM2" apart, so this also checks how they are joined.
    const std::string phone = "Nokia 6310i (COM2)";
    // Opening of the rows from BluetoothOff to ProfileTaken. The Other row cannot use it, because
    // there "over Bluetooth" stands between the phone and the colon.
    const std::string cannot = "Cannot connect to " + phone + ": ";
    const struct {
        Kind kind;
        std::string says;
    } cases[] = {
        {Kind::None, ""},
        {Kind::ProfileRefused, "Bluetooth could not be asked to connect " + phone +
                                   ": this program's profile could not be offered to BlueZ."},
        {Kind::NoAnswer, "No answer from " + phone +
                             ": the phone did not take the Bluetooth connection in time. Check "
                             "that it is switched on, near this computer, and not connected to "
                             "another device."},
        {Kind::LinkDropped, "The Bluetooth link to " + phone +
                                " dropped: the phone went out of reach, was switched off, or ended "
                                "the connection. Check the phone."},
        {Kind::EndedHere, "The Bluetooth link to " + phone +
                              " was ended on this computer, in the desktop's Bluetooth settings "
                              "or by another program."},
        {Kind::BluetoothOff, cannot + "Bluetooth is switched off. Switch it on in the desktop's "
                                      "Bluetooth settings (or: bluetoothctl power on)."},
        {Kind::NotPaired, cannot + "the phone is not paired with this computer. Pair it again in "
                                   "the desktop's Bluetooth settings (or with bluetoothctl), then "
                                   "pick it from the list."},
        {Kind::PairingLost, cannot + "the phone no longer holds its pairing with this computer. "
                                     "Remove the phone in the desktop's Bluetooth settings (or "
                                     "with bluetoothctl remove), pair it again, then pick it from "
                                     "the list."},
        {Kind::OutOfReach, cannot + "the phone is out of reach. Check that it is switched on, its "
                                    "Bluetooth is on, and it is near this computer."},
        {Kind::ServiceRefused, cannot + "the phone refused its serial port service. Allow the "
                                        "connection on the phone (and mark this computer as "
                                        "trusted there), then try again."},
        {Kind::ServiceUnavailable,
         cannot + "the phone offers no serial port service that can be connected now. Switch on "
                  "its Bluetooth serial port (or dial-up networking) service on the phone; if that "
                  "does not help, remove the phone in the desktop's Bluetooth settings and pair it "
                  "again, so that this computer reads its services anew."},
        {Kind::ServiceInUse, cannot + "the phone's serial port service is in use, perhaps by "
                                      "another program or an rfcomm binding. Close that, then try "
                                      "again."},
        {Kind::ProfileTaken, cannot + "another program on this computer already serves the "
                                      "Bluetooth serial port profile, and BlueZ lets only one do "
                                      "so. Close that program (an rfcomm watch or rfcomm listen, "
                                      "for one), then try again."},
        {Kind::Other, "Cannot connect to " + phone + " over Bluetooth: Something else."},
    };
    // Only Other is given words from the system, and they are quoted as they are with a full stop
    // added: "Something else" ends the sentence as "Something else."
    for (const auto& c : cases)
        EXPECT_EQ(texts::goneDetail(*app, {c.kind, "Nokia 6310i", "COM2",
                                           c.kind == Kind::Other ? "Something else" : ""}),
                  c.says);
}

// Chinese joins its sentences and lists its own way: no spaces, its own brackets and commas.
TEST_F(PortTexts, ChineseIsJoinedTheChineseWay) {
    // The application already exists at this point, so the test also relies on texts being looked
    // up when they are asked for, not kept from the start.
    platform.setCatalogue({});
    // The same facts as the English row held by several processes, so the two expected texts can
    // be compared piece by piece.
    const OpenFailure failure{
        OpenFailure::Kind::Busy,
        "/dev/ttyACM0",
        {},
        {},
        {Advice::Kind::HeldBy, {}, {{1, "systemd"}, modemManager, {901, ""}}, true}};
    // The first names are parted by "、" and the last is joined by "和", with full-width brackets
    // round each PID. Sentences follow each other without a space, so none may be added where the
    // literal is split across lines.
    EXPECT_EQ(texts::openFailure(*app, "COM1", &failure),
              "無法開啟 COM1（/dev/ttyACM0）：通訊埠忙碌中。另一個程式正在使用它；請關閉那個程式後"
              "再試一次。systemd（PID 1）、ModemManager（PID 812）和某個程式（PID 901）都在使用它。"
              "ModemManager 會在看起來像數據機的手機一插上時就佔用它。若要讓它永遠不碰這支手機，"
              "請給裝置加上 udev 屬性 ID_MM_DEVICE_IGNORE=1（deskcar(6) 列出這條規則）；或在開車時"
              "先停止它：sudo systemctl stop ModemManager。");
}

} // namespace
