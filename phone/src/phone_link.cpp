#include <phone/phone_link.h>

#include <optional>
#include <string_view>

namespace phone {

namespace {

constexpr std::string_view KeyEventPrefix = "+CKEV: ";
constexpr char Escape = 27;

// The key a report's key field stands for, or nothing when the field is no key. Phones send
// most keys as one character; two keys come as two: the up navigation key as ESC 0x14 (the
// caret of the GSM alphabet's extension table, which is the up key's character), and their
// own keys as a colon and a character (":J" is the joystick press). The first character stands
// for the key, as the key table names them: ESC drives forward, a colon stops. Control
// characters and bytes outside ASCII are no key of any phone: noise on the line.
std::optional<char> keyOf(std::string_view field) {
    if (field.size() == 1 && ((field[0] > ' ' && field[0] < 0x7f) || field[0] == Escape))
        return field[0];
    if (field.size() == 2 && field[0] == Escape && field[1] == 0x14)
        return Escape;
    if (field.size() == 2 && field[0] == ':' && field[1] > ' ' && field[1] < 0x7f)
        return ':';
    return std::nullopt;
}

// "+CKEV: ", the key, a comma, 0 or 1, and nothing after it.
std::optional<KeyReport> decode(std::string_view line) {
    if (!line.starts_with(KeyEventPrefix))
        return std::nullopt;
    line.remove_prefix(KeyEventPrefix.size());
    if (line.size() < 3 || line[line.size() - 2] != ',')
        return std::nullopt;
    const char digit = line.back();
    if (digit != '0' && digit != '1')
        return std::nullopt;
    const std::optional<char> key = keyOf(line.substr(0, line.size() - 2));
    if (!key)
        return std::nullopt;
    return KeyReport{*key, digit == '1'};
}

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

bool TPhoneLink::SendCommand(const toolkit::AnsiString& Command) {
    toolkit::ByteArray line(Command.begin(), Command.end());
    line.push_back('\r');
    return Comm->OutputByte(line);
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
    // Echoes, "OK", "ERROR" and garbled lines say nothing about the keys: a held key stays
    // held until its release report.
    const std::optional<KeyReport> report = decode(Text);
    if (!report)
        return;
    Key = report->Key;
    Pressed = report->Pressed;
    if (pending_.size() == MaxPendingReports)
        pending_.pop_front();
    pending_.push_back(*report);
}

std::vector<KeyReport> TPhoneLink::takeReports() {
    std::vector<KeyReport> taken(pending_.begin(), pending_.end());
    pending_.clear();
    return taken;
}

void TPhoneLink::reset() {
    pending_.clear();
    partial_.clear();
    overlong_ = false;
    Key = 0;
    Pressed = false;
}

} // namespace phone
