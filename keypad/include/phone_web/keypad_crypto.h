#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace phone_web {

// HMAC-SHA256 of `message` under `key`, from the platform (Qt's QMessageAuthenticationCode,
// Windows' BCrypt, ...).
using HmacSha256 =
    std::function<std::array<std::uint8_t, 32>(std::string_view key, std::string_view message)>;
// SHA-1 of `message`, from the platform as well: WebSocket's handshake names it, and it guards
// nothing of the keypad's.
using Sha1 = std::function<std::array<std::uint8_t, 20>(std::string_view message)>;
// Fills `out` from the system's random source; false when that fails.
using RandomBytes = std::function<bool(std::span<std::uint8_t> out)>;

} // namespace phone_web
