#pragma once

#include <string>
#include <utility>
#include <vector>

// The program's texts (Traditional Chinese) with their English translations, from the same
// catalogue the Linux program is built with.
std::vector<std::pair<std::string, std::string>> englishTexts();
