#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace phone_web {

// The head of an HTTP/1.x request: its request line and its header fields, read no further
// than the blank line that ends them.
struct RequestHead {
    // Longer heads are refused: the page's requests need a few hundred bytes.
    static constexpr std::size_t maxBytes = 4096;

    enum class Status { Incomplete, Complete, Malformed };
    struct Parsed;

    std::string method;
    std::string target;
    std::string version;
    // Field names in lower case, values without their surrounding blanks, in order.
    std::vector<std::pair<std::string, std::string>> fields;

    // How often a field occurs, by its lower-case name.
    std::size_t count(std::string_view name) const;
    // The value of a field that occurs once; nothing when it is missing or repeated.
    std::optional<std::string> field(std::string_view name) const;

    // Reads a head from the start of `bytes`: Incomplete until its blank line has come,
    // Malformed when it breaks HTTP's grammar or outgrows maxBytes.
    static Parsed parse(std::string_view bytes);
};

struct RequestHead::Parsed {
    Status status = Status::Incomplete;
    RequestHead head;
    std::size_t length = 0; // bytes of the head, its blank line included
};

} // namespace phone_web
