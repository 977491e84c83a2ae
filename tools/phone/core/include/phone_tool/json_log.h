#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace phone_tool {

// The phone's record of what happened, one JSON object a line:
// {"t_ms":<since start>,"epoch_ms":<wall clock>,"event":"<name>",<fields>}. Each line is
// flushed as it is written, so a reader sees it at once.
class JsonLog {
public:
    struct Times {
        std::int64_t sinceStartMs;
        std::int64_t epochMs;
    };
    using Clock = std::function<Times()>;

    // A named value, rendered as JSON when it is made.
    class Field {
    public:
        Field(std::string_view name, std::string_view text);
        Field(std::string_view name, const char* text) : Field(name, std::string_view(text)) {}
        Field(std::string_view name, const std::string& text)
            : Field(name, std::string_view(text)) {}
        Field(std::string_view name, std::int64_t number);
        Field(std::string_view name, int number) : Field(name, std::int64_t{number}) {}
        Field(std::string_view name, std::size_t number)
            : Field(name, static_cast<std::int64_t>(number)) {}
        Field(std::string_view name, bool flag);

        std::string_view name() const { return name_; }
        const std::string& json() const { return json_; }

    private:
        std::string_view name_;
        std::string json_;
    };

    // Timed by the steady clock from now, and the system's wall clock.
    explicit JsonLog(std::ostream& out);
    JsonLog(std::ostream& out, Clock clock);

    void write(std::string_view event, std::initializer_list<Field> fields = {});

    // A JSON string holding `bytes` one character per byte (U+0000 to U+00FF), so that any
    // byte received, CR and controls included, shows and can be told apart.
    static std::string quote(std::string_view bytes);

private:
    std::ostream& out_;
    Clock clock_;
};

} // namespace phone_tool
