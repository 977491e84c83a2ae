#pragma once

#include <span>

namespace assets::embedded {

// The program's texts for readers of Chinese, as Qt's lrelease compiles them: the Traditional
// catalogue (translations/deskcar_zh_TW.ts) and the Simplified one made from it.
std::span<const unsigned char> traditionalCatalogue();
std::span<const unsigned char> simplifiedCatalogue();

} // namespace assets::embedded
