#pragma once

#include <toolkit/qt/languages.h>

#include <QStringList>

namespace toolkit::qt {

// The translation context of every text the program shows.
inline constexpr char translationContext[] = "deskcar";

// The language of the user whose languages are `uiLanguages` in their order of preference (as
// QLocale::uiLanguages gives them).
Language languageOf(const QStringList& uiLanguages);

} // namespace toolkit::qt
