#pragma once

#include <span>

namespace toolkit::qt {

// The languages the programs' texts come in.
enum class Language { English, TraditionalChinese, SimplifiedChinese };

// The user's, from their first preferred language as the system tells it (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG on Linux): Simplified Chinese for mainland China, Singapore and Malaysia
// and wherever the script is asked for by name, Traditional Chinese for any other Chinese,
// English for every other language. It may be asked before the application starts.
Language userLanguage();

// Installs in the running application a compiled Qt catalogue (lrelease's output), which must
// stay alive as long as the application, and Qt's own texts (its message boxes' buttons) in
// `language`, from the system's Qt translations (Debian: qt6-translations-l10n). False when the
// catalogue cannot be read; Qt's texts that are missing stay in English.
bool useCatalogue(Language language, std::span<const unsigned char> catalogue);

} // namespace toolkit::qt
