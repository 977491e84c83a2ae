#pragma once

#include <QStringList>

namespace toolkit::qt {

// The translation context of every text the program shows.
inline constexpr char translationContext[] = "deskcar";

// Whether the user, whose languages are `uiLanguages` in their order of preference (as
// QLocale::uiLanguages gives them), reads Chinese first.
bool readsChinese(const QStringList& uiLanguages);

} // namespace toolkit::qt
