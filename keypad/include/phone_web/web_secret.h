#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace phone_web {

// The secret that the keypad page's address carries: 128 bits from the system's random
// source, in base64url (22 characters, safe in a path). It is made afresh for each run of the
// phone and lives only in its memory: it is shown in the QR code and the address the user
// needs, and written nowhere else.
class WebSecret {
public:
    static constexpr std::size_t bytes = 16;
    static constexpr std::size_t textLength = 22;

    // Throws std::runtime_error when the system's random source fails.
    static WebSecret generate();
    // A secret with a known text, for tests.
    explicit WebSecret(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    // Takes as long wherever the candidate differs, so that timing does not give it away.
    bool matches(std::string_view candidate) const;

private:
    std::string text_;
};

} // namespace phone_web
