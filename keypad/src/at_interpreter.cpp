/*
 * Turns a stream of bytes into AT command lines and makes up the phone's replies. receive()
 * collects bytes up to a CR, echoes them while echo is on, and passes a finished line that is
 * neither blank nor too long to execute(), which answers the basic commands itself and hands those
 * beginning with + or * to executeExtended(). Commands change state that outlives their line:
 * echo, event reporting, character set, menu entry and dialog text. An unfinished line is kept
 * between calls, so it does not matter how the bytes are cut into reads.
 */
#include <deskcar/version.h>
#include <phone_tool/at_interpreter.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace phone_tool {

namespace {

constexpr std::string_view okCode = "\r\nOK\r\n";
constexpr std::string_view errorCode = "\r\nERROR\r\n";

// The cast comes first because std::toupper is undefined for a negative value, which a char above
// 0x7F can be.
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// Spaces outside quoted strings carry no meaning on a command line.
std::string withoutSpaces(std::string_view command) {
    // A quote left open keeps every space after it; parseParameters() then refuses the list that
    // holds it.
    std::string out;
    bool quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (c != ' ' || quoted) {
            out.push_back(c);
        }
    }
    return out;
}

// number counts only for Number and text only for Text. An empty pair of quotes is a Text with no
// characters, not an omitted value.
struct Parameter {
    enum class Kind { Omitted, Number, Text } kind = Kind::Omitted;
    int number = 0;
    std::string text;
};

// Splits a parameter list into omitted values, decimal numbers and quoted strings; anything
// else makes the whole list malformed.
std::optional<std::vector<Parameter>> parseParameters(std::string_view list) {
    std::vector<Parameter> params;
    std::size_t i = 0;
    // Each pass reads one value, perhaps an omitted one, and then needs the end or a comma. So
    // 3,,0 gives 3, omitted, 0; an empty list gives one omitted value, and a trailing comma adds
    // another.
    while (true) {
        Parameter p;
        if (i < list.size() && list[i] == '"') {
            std::size_t close = list.find('"', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            p.kind = Parameter::Kind::Text;
            p.text = std::string(list.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (i < list.size() && std::isdigit(static_cast<unsigned char>(list[i]))) {
            std::size_t start = i;
            while (i < list.size() && std::isdigit(static_cast<unsigned char>(list[i]))) {
                ++i;
            }
            // Nine digits reach at most 999999999, which fits an int, so std::stoi below cannot
            // throw. Leading zeros count as digits too.
            if (i - start > 9) {
                return std::nullopt;
            }
            p.kind = Parameter::Kind::Number;
            p.number = std::stoi(std::string(list.substr(start, i - start)));
        }
        params.push_back(std::move(p));
        if (i == list.size()) {
            return params;
        }
        // Whatever could not begin a value ends up here as well: for -1 an omitted value is pushed
        // first, and then the minus sign is not a comma.
        if (list[i] != ',') {
            return std::nullopt;
        }
        ++i;
    }
}

// The text and the final OK are framed separately, so there is an empty line between them: CR LF,
// text, CR LF, CR LF, OK, CR LF.
std::string information(std::string_view text) {
    return "\r\n" + std::string(text) + "\r\n" + std::string(okCode);
}

} // namespace

bool AtInterpreter::keypadReporting() const {
    // Every key of this phone is the user's own, none comes from +CKPD, so keypad mode 1
    // (report keys not caused by +CKPD) reports the same keys as mode 2. Mode 0 would buffer
    // the codes in the phone; this phone keeps no buffer and sends none.
    return reporting_.mode != 0 && reporting_.keypad != 0;
}

// The count and the kept bytes are cleared together: on an overlong line the count runs past what
// is kept, so neither can be worked out from the other.
void AtInterpreter::discardPartialLine() {
    partialRaw_.clear();
    partialLength_ = 0;
}

// What ATZ restores. The menu entry and the dialog text stay as the client last set them.
void AtInterpreter::reset() {
    echo_ = true;
    reporting_ = EventReporting{};
    characterSet_ = "GSM";
}

AtInterpreter::Result AtInterpreter::receive(std::string_view bytes) {
    Result result;
    for (char c : bytes) {
        if (c == '\r') {
            Line line;
            // The length leaves out the CR and counts every byte that came, even those an overlong
            // line did not keep; raw holds the kept bytes and the CR.
            line.length = partialLength_;
            // The CR is echoed before the command runs, so the echo precedes the reply, and ATE0
            // is itself still echoed in full.
            if (echo_ && partialLength_ <= maxLineLength) {
                result.reply.push_back(c);
            }
            line.raw = std::move(partialRaw_);
            line.raw.push_back('\r');
            // LFs are left out of the command because a client that ends its lines with CR LF
            // leaves each LF at the start of the next line.
            std::copy_if(line.raw.begin(), line.raw.end() - 1, std::back_inserter(line.command),
                         [](char x) { return x != '\n'; });
            // An overlong line is dropped without any reply; running its kept beginning could
            // carry out a command the client never sent.
            if (partialLength_ > maxLineLength) {
                line.outcome = Outcome::Dropped;
            } else if (line.command.find_first_not_of(' ') == std::string::npos) {
                line.outcome = Outcome::Ignored;
            } else {
                result.reply += execute(line.command, line.outcome);
            }
            result.lines.push_back(std::move(line));
            // partialRaw_ was moved from above, so it must be cleared before the next line is
            // collected in it.
            discardPartialLine();
            continue;
        }
        // Every byte kept counts, LFs too: a line padded with them must not outgrow the bound
        // while its command stays short.
        ++partialLength_;
        // Past the bound a byte is counted but neither kept nor echoed, so memory stays bounded
        // however long the CR takes to come.
        if (partialLength_ <= maxLineLength) {
            partialRaw_.push_back(c);
            if (echo_) {
                result.reply.push_back(c);
            }
        }
    }
    return result;
}

std::string AtInterpreter::execute(std::string_view line, Outcome& outcome) {
    std::string command = withoutSpaces(line);
    // Error stands until a branch accepts the command, so a path that returns early needs to set
    // nothing.
    outcome = Outcome::Error;
    if (command.size() < 2 || !equalsNoCase(std::string_view(command).substr(0, 2), "AT")) {
        return std::string(errorCode);
    }
    // A view into command, which therefore has to outlive the call to executeExtended() below.
    std::string_view body = std::string_view(command).substr(2);

    if (!body.empty() && (body[0] == '+' || body[0] == '*')) {
        // AT+CMER=3,2 is cut into the name +CMER and the suffix =3,2. Only the name is made upper
        // case; the suffix may hold quoted text whose case matters.
        std::size_t nameEnd = 1;
        while (nameEnd < body.size() && std::isalnum(static_cast<unsigned char>(body[nameEnd]))) {
            ++nameEnd;
        }
        std::string name(body.substr(0, nameEnd));
        std::transform(name.begin(), name.end(), name.begin(), upper);
        return executeExtended(name, body.substr(nameEnd), outcome);
    }

    // Basic commands: one per line; ATE and ATZ without a digit mean E0 and Z0.
    std::string basic(body);
    std::transform(basic.begin(), basic.end(), basic.begin(), upper);
    if (basic.empty()) {
        outcome = Outcome::Ok;
        return std::string(okCode);
    }
    if (basic == "E" || basic == "E0" || basic == "E1") {
        // E and E0 both turn echo off.
        echo_ = basic == "E1";
        outcome = Outcome::Ok;
        return std::string(okCode);
    }
    if (basic == "Z" || basic == "Z0") {
        reset();
        outcome = Outcome::Ok;
        return std::string(okCode);
    }
    if (basic == "I" || basic == "I0") {
        outcome = Outcome::Ok;
        return information("deskcar-phone");
    }
    return std::string(errorCode);
}

std::string AtInterpreter::executeExtended(std::string_view name, std::string_view suffix,
                                           Outcome& outcome) {
    // The test form =? also begins with an equals sign, so it is told apart before isSet;
    // otherwise its question mark would be parsed as a malformed list.
    const bool isTest = suffix == "=?";
    const bool isRead = suffix == "?";
    const bool isSet = !isTest && !isRead && !suffix.empty() && suffix[0] == '=';
    const bool isAction = suffix.empty();
    std::optional<std::vector<Parameter>> params;
    if (isSet) {
        // A malformed list is an error whatever the name. From here on params holds a value
        // exactly when isSet is true, which is why the branches test isSet before they look into
        // it.
        params = parseParameters(suffix.substr(1));
        if (!params) {
            return std::string(errorCode);
        }
    }
    // The one place that reports success; any other return leaves the Error that execute() set.
    auto ok = [&outcome](std::string text = std::string(okCode)) {
        outcome = Outcome::Ok;
        return text;
    };

    if (name == "+CGMI" || name == "+CGMM" || name == "+CGMR") {
        if (isTest) {
            return ok();
        }
        if (!isAction) {
            return std::string(errorCode);
        }
        if (name == "+CGMI") {
            return ok(information("deskcar"));
        }
        if (name == "+CGMM") {
            return ok(information("deskcar-phone"));
        }
        return ok(information(deskcar::Version));
    }

    if (name == "+CMER") {
        if (isTest) {
            return ok(information("+CMER: (0-3),(0-2),(0-2),(0-2),(0,1)"));
        }
        if (isRead) {
            const EventReporting& r = reporting_;
            return ok(information("+CMER: " + std::to_string(r.mode) + "," +
                                  std::to_string(r.keypad) + "," + std::to_string(r.display) + "," +
                                  std::to_string(r.indicators) + "," + std::to_string(r.buffer)));
        }
        // At most five values, so that the index below stays within fields and highest.
        if (!isSet || params->size() > 5) {
            return std::string(errorCode);
        }
        // The values are put into a copy, so that a bad one changes nothing: 3,3 fails on the
        // second value, over its highest of 2, and the mode stays as it was.
        EventReporting next = reporting_;
        int* fields[] = {&next.mode, &next.keypad, &next.display, &next.indicators, &next.buffer};
        const int highest[] = {3, 2, 2, 2, 1};
        for (std::size_t i = 0; i < params->size(); ++i) {
            const Parameter& p = (*params)[i];
            if (p.kind == Parameter::Kind::Text ||
                (p.kind == Parameter::Kind::Number && p.number > highest[i])) {
                return std::string(errorCode);
            }
            // An omitted value keeps its setting: 3,,0 sets mode and display and leaves keypad
            // alone.
            if (p.kind == Parameter::Kind::Number) {
                *fields[i] = p.number;
            }
        }
        reporting_ = next;
        return ok();
    }

    if (name == "*EAM" || name == "*EAID" || name == "+CKPD") {
        if (isTest) {
            return ok();
        }
        if (!isSet) {
            return std::string(errorCode);
        }
        // The first quoted value is taken wherever it stands, and numbers around it are ignored. A
        // list without one is an error, for +CKPD too.
        auto text = std::find_if(params->begin(), params->end(), [](const Parameter& p) {
            return p.kind == Parameter::Kind::Text;
        });
        if (text == params->end()) {
            return std::string(errorCode);
        }
        if (name == "*EAM") {
            menuEntry_ = text->text;
        } else if (name == "*EAID") {
            dialogText_ = text->text;
        }
        // +CKPD would emulate key strokes; this phone's keys are pressed by its user or its
        // script, so the command is accepted and does nothing.
        return ok();
    }

    if (name == "+CSCS") {
        static constexpr std::string_view known[] = {"GSM", "IRA", "8859-1", "UTF-8", "UCS2"};
        if (isTest) {
            return ok(information("+CSCS: (\"GSM\",\"IRA\",\"8859-1\",\"UTF-8\",\"UCS2\")"));
        }
        if (isRead) {
            return ok(information("+CSCS: \"" + characterSet_ + "\""));
        }
        if (!isSet || params->size() != 1 || (*params)[0].kind != Parameter::Kind::Text) {
            return std::string(errorCode);
        }
        const std::string& wanted = (*params)[0].text;
        auto match =
            std::find_if(std::begin(known), std::end(known),
                         [&wanted](std::string_view k) { return equalsNoCase(k, wanted); });
        if (match == std::end(known)) {
            return std::string(errorCode);
        }
        // The table's spelling is stored, not the client's: after "utf-8" the read form answers
        // "UTF-8".
        characterSet_ = std::string(*match);
        return ok();
    }

    return std::string(errorCode);
}

} // namespace phone_tool
