#pragma once

#include <QString>
#include <span>

// Every text the virtual phone shows, in English, its own words: its window, the keypad
// page's address beside it, and its command line's help. translations/ gives them in
// Traditional Chinese; the Simplified Chinese catalogue is made from that at build time.
namespace phone_tool::texts {

// The window's screen.
inline constexpr char Connected[] = "connected";
inline constexpr char Waiting[] = "waiting";
inline constexpr char NoAccessoryMenu[] = "(no accessory menu)";
// %1: the port.
inline constexpr char PickThePort[] = "In deskcar, pick %1 and press Go !!";
inline constexpr char NoDialog[] = "(no dialog)";
inline constexpr char KeysReported[] = "keys reported";
inline constexpr char KeysNotReported[] = "keys not reported";
// %1: the last key's name.
inline constexpr char LastKey[] = "last: %1";
// The named keys, as the screen's last key.
inline constexpr char KeyUp[] = "up";
inline constexpr char KeyDown[] = "down";
inline constexpr char KeyLeft[] = "left";
inline constexpr char KeyRight[] = "right";
inline constexpr char KeyJoy[] = "joy";
// The keypad page's address beside the window.
inline constexpr char ScanOnTheNetwork[] =
    "Any smartphone as the keypad:\nscan this on the same network";
inline constexpr char OpenOnThisComputer[] =
    "The keypad page, for this computer only:\nopen this address in its browser";
inline constexpr char SmartphoneHasTheKeypad[] = "\u25cf a smartphone has the keypad";
inline constexpr char NoSmartphoneYet[] = "\u25cb no smartphone yet";
inline constexpr char SmartphoneLeft[] =
    "\u25cb the smartphone let go of the keypad: open the page again to drive";
// %1, %2: how many requests and messages were refused.
inline constexpr char Refused[] = "refused: %1 requests, %2 messages";
// %1: how many pages were told the keypad is in use.
inline constexpr char TurnedAway[] = "turned away: %1";
// The command line's help.
inline constexpr char About[] =
    "A virtual phone for deskcar: answers AT commands and reports its keys on a "
    "pseudo-terminal published as a COM port.";
inline constexpr char HelpOption[] = "Show this help and exit.";
inline constexpr char VersionOption[] = "Show the version and exit.";
inline constexpr char PortOption[] = "The port to publish, COM1 to COM15 (default COM1).";
inline constexpr char BurstOption[] = "Write each report whole instead of at 9600 baud.";
inline constexpr char ScriptOption[] =
    "Run FILE (- for standard input) without a window instead of showing the phone.";
inline constexpr char WebOption[] =
    "Also serve the keypad as a page on the local network, for a smartphone: scan the QR code "
    "that the window or the terminal shows.";
inline constexpr char ListenOption[] =
    "Serve the page on ADDR:PORT (an IPv6 address in brackets) instead of the default route's "
    "interface and a free port.";
inline constexpr char PrintAddressOption[] =
    "Write the page's address, secret included, to file descriptor FD.";

// Every text above, for the catalogues' check.
std::span<const char* const> all();

// `source` in the user's language, from the catalogue installed in the application (English
// when none is).
QString tr(const char* source);

} // namespace phone_tool::texts

namespace assets::embedded {

// The catalogues of the texts above, as Qt's lrelease compiles them.
std::span<const unsigned char> phoneTraditionalCatalogue();
std::span<const unsigned char> phoneSimplifiedCatalogue();

} // namespace assets::embedded
