#include "user_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace toolkit::qt {

Language languageOf(const QStringList& uiLanguages) {
    if (uiLanguages.isEmpty())
        return Language::English;
    // "zh-Hant-TW", "zh_CN.UTF-8", "zh-SG", "zh": the language, then its script or region.
    const QStringList parts = QString(uiLanguages.front()).replace('_', '-').split('-');
    if (parts.front() != QLatin1String("zh"))
        return Language::English;
    for (const QString& part : parts.mid(1)) {
        const QString tag = part.section('.', 0, 0);
        if (tag == QLatin1String("Hans") || tag == QLatin1String("CN") ||
            tag == QLatin1String("SG") || tag == QLatin1String("MY"))
            return Language::SimplifiedChinese;
        if (tag == QLatin1String("Hant"))
            return Language::TraditionalChinese;
    }
    // The program's own words are Traditional Chinese: Taiwan's, Hong Kong's, Macao's, and
    // a Chinese that names neither script nor region.
    return Language::TraditionalChinese;
}

Language userLanguage() {
    return languageOf(QLocale::system().uiLanguages());
}

bool useCatalogue(Language language, std::span<const unsigned char> catalogue) {
    // Owned by the application, so they live as long as it does.
    auto* own = new QTranslator(QCoreApplication::instance());
    if (!own->load(catalogue.data(), static_cast<int>(catalogue.size()))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    if (language == Language::English)
        return true;
    auto* qts = new QTranslator(QCoreApplication::instance());
    const QString name = language == Language::SimplifiedChinese ? QStringLiteral("qtbase_zh_CN")
                                                                 : QStringLiteral("qtbase_zh_TW");
    if (qts->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qts);
    else
        delete qts;
    return true;
}

} // namespace toolkit::qt
