#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace toolkit {

// The platform's cryptographic primitives, from the backend the build chose: Qt's, Windows'
// BCrypt, or on Linux without Qt the kernel's random source and OpenSSL's libcrypto.

// HMAC-SHA256 of `message` under `key`. A MAC that is not one would let a forger in, so where
// the system's primitive fails the process ends (std::abort) rather than return one.
std::array<std::uint8_t, 32> hmacSha256(std::string_view key, std::string_view message);
// SHA-1 of `message`, for protocols that name it (WebSocket's handshake), never as a safeguard.
// Ends the process where the system's primitive fails, as hmacSha256 does.
std::array<std::uint8_t, 20> sha1(std::string_view message);
// Fills `out` from the system's random source; false when that fails.
bool randomBytes(std::span<std::uint8_t> out);

} // namespace toolkit
