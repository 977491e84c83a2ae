#pragma once

#include <span>

namespace assets::embedded {

// The program's texts in English: translations/deskcar_en.ts as Qt's lrelease compiles it.
std::span<const unsigned char> englishCatalogue();

} // namespace assets::embedded
