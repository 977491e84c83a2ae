#pragma once

#include <QStringList>
#include <QTranslator>
#include <cstddef>

namespace toolkit::qt {

// The translation context of every text the program shows.
inline constexpr char translationContext[] = "deskcar";

// Whether the user, whose languages are `uiLanguages` in their order of preference (as
// QLocale::uiLanguages gives them), reads Chinese first.
bool readsChinese(const QStringList& uiLanguages);

// Unless the user reads Chinese, loads `english` from the compiled catalogue and installs it
// in the application; false when the catalogue cannot be read.
bool useEnglishUnlessChinese(QTranslator& english, const QStringList& uiLanguages,
                             const unsigned char* catalogue, std::size_t size);

} // namespace toolkit::qt
