/*
 * Keeps the lookup side of the phone's texts: the English string is itself the key to its
 * translation, and one list gathers the keys so that a catalogue can be checked against them.
 */
#include <phone_tool/phone_texts.h>

#include <QCoreApplication>
#include <array>

namespace phone_tool::texts {

// A text added to the header must be added here too, with the size raised: a 30th entry in an
// array of 29 does not compile, while a size of 30 with 29 entries leaves a null pointer at the
// end.
std::span<const char* const> all() {
    static constexpr std::array<const char*, 29> every{Connected,
                                                       Waiting,
                                                       NoAccessoryMenu,
                                                       PickThePort,
                                                       NoDialog,
                                                       KeysReported,
                                                       KeysNotReported,
                                                       LastKey,
                                                       KeyUp,
                                                       KeyDown,
                                                       KeyLeft,
                                                       KeyRight,
                                                       KeyJoy,
                                                       ScanOnTheNetwork,
                                                       OpenOnThisComputer,
                                                       SmartphoneHasTheKeypad,
                                                       NoSmartphoneYet,
                                                       SmartphoneLeft,
                                                       Refused,
                                                       TurnedAway,
                                                       About,
                                                       HelpOption,
                                                       VersionOption,
                                                       PortOption,
                                                       BurstOption,
                                                       ScriptOption,
                                                       WebOption,
                                                       ListenOption,
                                                       PrintAddressOption};
    // The span owns nothing; it stays valid after the return because the array is static.
    return every;
}

// The context must match the catalogue's, or the lookup falls back to `source`. That fallback also
// lets the command line be parsed before an application exists. Markers such as %1 are left for
// the caller to fill.
QString tr(const char* source) {
    return QCoreApplication::translate("deskcar-phone", source);
}

} // namespace phone_tool::texts
