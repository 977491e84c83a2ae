// The virtual phone's catalogues: every text in Traditional Chinese, and in Simplified Chinese
// as OpenCC made it at build time, with no Traditional character left.
#include <gtest/gtest.h>
#include <opencc.h>
#include <phone_tool/phone_texts.h>

#include <QTranslator>
#include <string>

namespace phone_tool::texts {
namespace {

// OpenCC's character table alone: a text it changes still holds a Traditional character.
bool holdsTraditional(const std::string& text) {
    static const opencc_t converter = opencc_open("t2s.json");
    char* converted = opencc_convert_utf8(converter, text.c_str(), text.size());
    const bool changed = converted == nullptr || text != converted;
    opencc_convert_utf8_free(converted);
    return changed;
}

TEST(PhoneTexts, EveryTextIsInBothChineseCataloguesWithItsPlaces) {
    QTranslator traditional;
    QTranslator simplified;
    const auto tw = assets::embedded::phoneTraditionalCatalogue();
    const auto cn = assets::embedded::phoneSimplifiedCatalogue();
    ASSERT_TRUE(traditional.load(tw.data(), static_cast<int>(tw.size())));
    ASSERT_TRUE(simplified.load(cn.data(), static_cast<int>(cn.size())));
    for (const char* source : all()) {
        SCOPED_TRACE(source);
        const QString english = QString::fromUtf8(source);
        const QString tws = traditional.translate("deskcar-phone", source);
        const QString cns = simplified.translate("deskcar-phone", source);
        ASSERT_FALSE(tws.isEmpty());
        ASSERT_FALSE(cns.isEmpty());
        EXPECT_NE(tws, english);
        for (const QString place : {"%1", "%2"}) {
            EXPECT_EQ(english.contains(place), tws.contains(place));
            EXPECT_EQ(english.contains(place), cns.contains(place));
        }
        EXPECT_EQ(english.count('\n'), tws.count('\n'));
        EXPECT_FALSE(holdsTraditional(cns.toStdString())) << cns.toStdString();
        // Converted wherever there was something to convert.
        EXPECT_TRUE(!holdsTraditional(tws.toStdString()) || tws != cns) << tws.toStdString();
    }
}

} // namespace
} // namespace phone_tool::texts
