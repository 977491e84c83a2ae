#pragma once

#include <string>
#include <utility>
#include <vector>

// The program's texts (Traditional Chinese, but for the few it holds in English) with their
// translations, from the same catalogues the Linux program is built with: for a reader of
// Traditional Chinese (the few English ones in Chinese) and of Simplified Chinese (every one).
std::vector<std::pair<std::string, std::string>> traditionalTexts();
std::vector<std::pair<std::string, std::string>> simplifiedTexts();
