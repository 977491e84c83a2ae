#pragma once

#include <string_view>

// The serial port component's port names, "COM1" to "COM16", which every backend maps onto a
// device of its own system.
namespace serial {

// The port names a listing covers, and so the ones deskcar offers: "COM1" to "COM15".
inline constexpr int FirstPortNumber = 1;
inline constexpr int LastPortNumber = 15;

// The component's port numbers go one further, to COM16: a backend opens that name too.
inline constexpr int LastComponentPortNumber = 16;

// 1 for "COM1" to 16 for "COM16", written exactly as the component writes them (upper case, no
// leading zero, nothing before or after); 0 for any other name. A name is a path on some
// systems, so nothing looser may pass.
constexpr int portNumber(std::string_view name) {
    constexpr std::string_view prefix = "COM";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 2 ||
        name.substr(0, prefix.size()) != prefix || name[prefix.size()] == '0')
        return 0;
    int number = 0;
    for (const char digit : name.substr(prefix.size())) {
        if (digit < '0' || digit > '9')
            return 0;
        number = number * 10 + (digit - '0');
    }
    return number <= LastComponentPortNumber ? number : 0;
}

} // namespace serial
