#pragma once

#include <span>

// The bitmap files as the build embedded them.
namespace assets::embedded {

std::span<const unsigned char> carOffBmp();
std::span<const unsigned char> carOnBmp();
std::span<const unsigned char> connectBmp();
std::span<const unsigned char> keyLegendBmp();

} // namespace assets::embedded
