/*
 * Writes each event as one JSON object on a line of its own, with two times in front. Fields turn
 * their values into JSON text when they are made, so writing only has to join them.
 */
#include <phone_tool/json_log.h>

#include <chrono>

namespace phone_tool {

JsonLog::Field::Field(std::string_view name, std::string_view text)
    : name_(name), json_(quote(text)) {}

JsonLog::Field::Field(std::string_view name, std::int64_t number)
    : name_(name), json_(std::to_string(number)) {}

JsonLog::Field::Field(std::string_view name, bool flag)
    : name_(name), json_(flag ? "true" : "false") {}

// The time since start comes from the steady clock, so setting the system's clock cannot make it
// jump; only the epoch time follows such changes.
JsonLog::JsonLog(std::ostream& out)
    : JsonLog(out, [start = std::chrono::steady_clock::now()] {
          using namespace std::chrono;
          return Times{duration_cast<milliseconds>(steady_clock::now() - start).count(),
                       duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()};
      }) {}

JsonLog::JsonLog(std::ostream& out, Clock clock) : out_(out), clock_(std::move(clock)) {}

std::string JsonLog::quote(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20 || b >= 0x7f) {
                out += "\\u00";
                out.push_back(hex[b >> 4]);
                out.push_back(hex[b & 0xf]);
            } else {
                out.push_back(c);
            }
        }
    }
    out += '"';
    return out;
}

void JsonLog::write(std::string_view event, std::initializer_list<Field> fields) {
    Times now = clock_();
    std::string line = "{\"t_ms\":" + std::to_string(now.sinceStartMs) +
                       ",\"epoch_ms\":" + std::to_string(now.epochMs) +
                       ",\"event\":" + quote(event);
    for (const Field& f : fields) {
        line += ',';
        line += quote(f.name());
        line += ':';
        line += f.json();
    }
    line += "}\n";
    // The line is built whole first, then flushed, so that it does not linger in the stream's
    // buffer.
    out_ << line;
    out_.flush();
}

} // namespace phone_tool
