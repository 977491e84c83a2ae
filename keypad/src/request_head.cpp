/*
 * Splits the start of a byte stream into an HTTP request line and fields, strictly. parse reports
 * Incomplete until the blank line arrives, Malformed when the syntax is wrong or the bound is
 * reached without one, and Complete otherwise. Fields keep their order and repeats, which count
 * and field then look up by exact name.
 */
#include <phone_tool/ascii_case.h>
#include <phone_web/request_head.h>

#include <algorithm>

namespace phone_web {

namespace {

bool isTokenCharacter(char c) {
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return phone_tool::isAsciiLetterOrDigit(c) || others.find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// Visible ASCII, blanks and tabs: no controls, nothing above 0x7E.
bool isFieldValue(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b < 0x7f);
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// Names are stored in lower case and compared exactly, so `name` must be given in lower case.
std::size_t RequestHead::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        fields.begin(), fields.end(), [name](const auto& field) { return field.first == name; }));
}

// Gives a value only when the name occurs exactly once; a caller that must tell absent from
// repeated needs count.
std::optional<std::string> RequestHead::field(std::string_view name) const {
    if (count(name) != 1) {
        return std::nullopt;
    }
    return std::find_if(fields.begin(), fields.end(),
                        [name](const auto& field) { return field.first == name; })
        ->second;
}

RequestHead::Parsed RequestHead::parse(std::string_view bytes) {
    Parsed parsed;
    // A head ends within maxBytes or not at all: however much has come, no further is searched.
    std::size_t end = bytes.substr(0, maxBytes).find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 > maxBytes) {
        // Below maxBytes more bytes may still complete the head; from maxBytes on, none can.
        parsed.status = bytes.size() >= maxBytes ? Status::Malformed : Status::Incomplete;
        return parsed;
    }
    // Counts the blank line, so whatever follows the head starts at this offset. It is set even
    // when the head proves malformed.
    parsed.length = end + 4;
    // Holds for each early return below; only reaching the end replaces it with Complete.
    parsed.status = Status::Malformed;
    // Keeps the last line's own CRLF, so each line search below finds one. With no fields, "GET /
    // HTTP/1.1" and its CRLF leave `rest` empty and the loop is skipped.
    std::string_view head = bytes.substr(0, end + 2);

    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t firstSpace = requestLine.find(' ');
    std::size_t lastSpace = requestLine.rfind(' ');
    // Equal positions mean a single space, so a part is missing. Extra spaces land in the target:
    // "GET /a b HTTP/1.1" yields "/a b", which the check for blanks below refuses.
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
        return parsed;
    }
    RequestHead& out = parsed.head;
    out.method = requestLine.substr(0, firstSpace);
    out.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    out.version = requestLine.substr(lastSpace + 1);
    if (!isToken(out.method) || out.target.empty() || !isFieldValue(out.target) ||
        out.target.find_first_of(" \t") != std::string::npos ||
        (out.version != "HTTP/1.1" && out.version != "HTTP/1.0")) {
        return parsed;
    }

    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
        std::size_t next = rest.find("\r\n");
        std::string_view line = rest.substr(0, next);
        rest.remove_prefix(next + 2);
        std::size_t colon = line.find(':');
        // A name must be a token right up to its colon; a line folded onto the previous one
        // (starting with a blank) is obsolete and refused.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
            return parsed;
        }
        std::string_view value = trimmed(line.substr(colon + 1));
        // A lone CR or LF inside a value is refused here, while an empty value passes.
        if (!isFieldValue(value)) {
            return parsed;
        }
        out.fields.emplace_back(phone_tool::asciiLowered(line.substr(0, colon)),
                                std::string(value));
    }
    parsed.status = Status::Complete;
    return parsed;
}

} // namespace phone_web
