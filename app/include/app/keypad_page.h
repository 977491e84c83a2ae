#pragma once

#include <span>

namespace assets::embedded {

// The keypad page for smartphones, as the program serves it.
std::span<const unsigned char> keypadPage();

} // namespace assets::embedded
