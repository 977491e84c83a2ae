#pragma once

#include <toolkit/canvas.h>

#include <optional>
#include <span>

namespace assets {

// Decodes a 24-bit, uncompressed, bottom-up Windows bitmap file. Anything else, or a file too
// short for what its header claims, gives nothing.
std::optional<toolkit::Canvas> decodeBmp(std::span<const unsigned char> file);

} // namespace assets
