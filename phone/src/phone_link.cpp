#include <phone/phone_link.h>

#include <string_view>

namespace phone {

namespace {

constexpr std::string_view KeyEventPrefix = "+CKEV:";
// "+CKEV: " and then the key character.
constexpr std::size_t KeyIndex = 7;

} // namespace

TPhoneLink::TPhoneLink(comm::TComm* Comm) : Comm(Comm) {}

void TPhoneLink::TogglePort(int PortIndex) {
    if (Comm->PortOpen()) {
        Comm->SetPortOpen(false);
        return;
    }
    Comm->SetCommPort(static_cast<comm::TComPortNumber>(PortIndex));
    Comm->SetPortOpen(true);
}

void TPhoneLink::SendCommand(const toolkit::AnsiString& Command) {
    toolkit::ByteArray line(Command.begin(), Command.end());
    line.push_back('\r');
    Comm->OutputByte(line);
}

void TPhoneLink::Receive(const toolkit::AnsiString& Text) {
    // At 9600 baud a report takes longer to arrive than one polling interval, so a read often
    // holds part of a line; only whole lines are decoded.
    std::string_view rest = Text;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        const std::string_view piece = rest.substr(0, end);
        if (!overlong_) {
            if (partial_.size() + piece.size() > MaxLineLength) {
                partial_.clear();
                overlong_ = true;
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos)
            break;
        if (!overlong_ && !partial_.empty())
            ParseKeyEvent(partial_);
        partial_.clear();
        overlong_ = false;
        rest.remove_prefix(end + 1);
    }
}

void TPhoneLink::ParseKeyEvent(const toolkit::AnsiString& Text) {
    // Anything else the phone says (echoes, "OK", "ERROR") means no key is held; "OK" after a
    // speed command must end the key's effect.
    if (!Text.starts_with(KeyEventPrefix)) {
        Key = 0;
        Pressed = false;
        return;
    }
    Key = Text.size() > KeyIndex ? Text[KeyIndex] : 0;
    Pressed = Text.back() == '1';
}

} // namespace phone
