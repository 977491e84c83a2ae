/*
 * Decides from the first entry of the language list whether English texts are installed, before
 * the catalogue is touched.
 */
#include "user_language.h"

#include <QCoreApplication>

namespace toolkit::qt {

bool readsChinese(const QStringList& uiLanguages) {
    if (uiLanguages.isEmpty())
        return false;
    // "zh", "zh-Hans" and "zh_CN" match; "zha" does not, nor does a list of "en" then "zh".
    const QString& first = uiLanguages.front();
    return first == QLatin1String("zh") || first.startsWith(QLatin1String("zh-")) ||
           first.startsWith(QLatin1String("zh_"));
}

bool useEnglishUnlessChinese(QTranslator& english, const QStringList& uiLanguages,
                             const unsigned char* catalogue, std::size_t size) {
    if (readsChinese(uiLanguages))
        return true;
    if (!english.load(catalogue, static_cast<int>(size)))
        return false;
    QCoreApplication::installTranslator(&english);
    return true;
}

} // namespace toolkit::qt
