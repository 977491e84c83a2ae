#include <phone/session.h>

#include <utility>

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

std::string quoted(std::string_view before, std::string_view text, std::string_view after) {
    return std::string(before) + '"' + std::string(text) + '"' + std::string(after);
}

} // namespace

const std::vector<HandshakeStep>& Session::handshake() {
    static const std::vector<HandshakeStep> steps{
        {2000, quoted("AT*EAM=", "Ruvelta", "")},
        {2500, speedCommand(StartSpeed)},
        {3500, "AT+CMER=3,2,0,0,0"},
    };
    return steps;
}

std::string Session::speedCommand(int speed) {
    return quoted("AT*EAID=1,2,", "Bluetooth Car Speed=" + std::to_string(speed), ",100");
}

bool Session::isSpeedCommand(std::string_view line) {
    for (int speed = 1; speed <= 3; ++speed) {
        if (line == speedCommand(speed) + '\r')
            return true;
    }
    return false;
}

// "+CKEV: ", the key, a comma, 0 or 1, and nothing after it.
std::optional<KeyReport> Session::decode(std::string_view line) {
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

void Session::start(Millis now) {
    *this = Session();
    active_ = true;
    startedAt_ = now;
}

void Session::advance(Millis now) {
    const std::vector<HandshakeStep>& steps = handshake();
    while (active_ && nextStep_ < steps.size() && now - startedAt_ >= steps[nextStep_].atMs) {
        lines_.push_back(steps[nextStep_].command + '\r');
        if (++nextStep_ == steps.size()) {
            handshakeDone_ = now;
            events_.push_back({SessionEvent::Kind::Ready});
        }
    }
    // Counted from when the last command really went out: a caller held up for a while sends
    // late, and the phone cannot answer before it has the command.
    if (active_ && handshakeDone_ && !heard_ && now - *handshakeDone_ >= AnswerWaitMs)
        end(Loss::NoAnswer);
}

void Session::receive(std::string_view bytes) {
    for (const std::string& line : frame(bytes))
        receiveLine(line);
}

std::vector<std::string> Session::frame(std::string_view bytes) {
    std::vector<std::string> lines;
    // Between sessions nothing the phone says counts.
    if (!active_)
        return lines;
    if (!bytes.empty())
        heard_ = true;
    // At 9600 baud a report takes longer to arrive than one polling interval, so a read often
    // holds part of a line; only whole lines are decoded.
    while (!bytes.empty()) {
        const auto end = bytes.find_first_of("\r\n");
        const std::string_view piece = bytes.substr(0, end);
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
            lines.push_back(std::move(partial_));
        partial_.clear();
        overlong_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

void Session::receiveLine(std::string_view line) {
    // Echoes, "OK", "ERROR" and garbled lines say nothing about the keys: a held key stays
    // held until its release report.
    const std::optional<KeyReport> report = decode(line);
    if (!report || !active_)
        return;
    last_ = *report;
    if (reports_.size() == MaxPendingReports)
        reports_.pop_front();
    reports_.push_back(*report);
}

void Session::discarded() {
    // The line now being read lost its middle. Skipped to its end, it can neither join the
    // text after the gap into a report nobody sent, nor pass for one.
    partial_.clear();
    overlong_ = true;
}

void Session::lose(Loss reason) {
    if (active_)
        end(reason);
}

void Session::refused(std::string_view line) {
    if (active_ && !heard_ && line == handshake()[0].command + '\r')
        end(Loss::NoAnswer);
}

void Session::chooseSpeed(int speed) {
    if (active_)
        speed_ = speed;
}

void Session::end(Loss reason) {
    active_ = false;
    speed_.reset();
    lines_.clear();
    reports_.clear();
    events_.push_back({SessionEvent::Kind::Lost, reason});
}

std::vector<std::string> Session::takeLines() {
    if (speed_) {
        lines_.push_back(speedCommand(*speed_) + '\r');
        speed_.reset();
    }
    return std::exchange(lines_, {});
}

std::vector<KeyReport> Session::takeReports() {
    std::vector<KeyReport> taken(reports_.begin(), reports_.end());
    reports_.clear();
    return taken;
}

std::vector<SessionEvent> Session::takeEvents() {
    return std::exchange(events_, {});
}

} // namespace phone
