#include "user_language.h"

namespace toolkit::qt {

bool readsChinese(const QStringList& uiLanguages) {
    if (uiLanguages.isEmpty())
        return false;
    const QString& first = uiLanguages.front();
    return first == QLatin1String("zh") || first.startsWith(QLatin1String("zh-")) ||
           first.startsWith(QLatin1String("zh_"));
}

} // namespace toolkit::qt
