// The catalogues for readers of Chinese: the Traditional one translates only what the program
// holds in English, and the Simplified one, made by OpenCC at build time, gives every text
// with no Traditional character left in it.
#include "app/chinese_texts.h"
#include "app/texts.h"

#include <gtest/gtest.h>
#include <opencc.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

std::map<std::string, std::string>
asMap(const std::vector<std::pair<std::string, std::string>>& v) {
    return {v.begin(), v.end()};
}

bool ascii(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// OpenCC's Traditional to Simplified conversion, as a checker: a text it changes still holds
// a Traditional character.
class TraditionalCharacters {
public:
    TraditionalCharacters() : converter_(opencc_open("t2s.json")) {}
    ~TraditionalCharacters() {
        if (opened())
            opencc_close(converter_);
    }
    TraditionalCharacters(const TraditionalCharacters&) = delete;
    TraditionalCharacters& operator=(const TraditionalCharacters&) = delete;

    bool opened() const { return converter_ != reinterpret_cast<opencc_t>(-1); }
    bool in(const std::string& text) const {
        char* converted = opencc_convert_utf8(converter_, text.c_str(), text.size());
        const bool changed = converted == nullptr || text != converted;
        opencc_convert_utf8_free(converted);
        return changed;
    }

private:
    opencc_t converter_;
};

} // namespace

TEST(SimplifiedTexts, EveryTextIsThereWithItsPlacesAndNoTraditionalCharacterLeft) {
    const auto simplified = asMap(simplifiedTexts());
    const TraditionalCharacters traditional;
    ASSERT_TRUE(traditional.opened());
    for (texts::Id id : texts::all()) {
        const std::string source(texts::source(id));
        SCOPED_TRACE(source);
        const auto found = simplified.find(source);
        ASSERT_NE(found, simplified.end());
        const std::string& text = found->second;
        EXPECT_FALSE(text.empty());
        for (const std::string place : {"%1", "%2", "%3", "%4"})
            EXPECT_EQ(source.find(place) == std::string::npos,
                      text.find(place) == std::string::npos);
        EXPECT_FALSE(traditional.in(text)) << text;
        EXPECT_FALSE(traditional.in(source) && text == source);
    }
    EXPECT_EQ(simplified.size(), texts::all().size());
}

TEST(SimplifiedTexts, TheSelectorsAndMessagesTextsAreConvertedCharacterForCharacter) {
    const auto simplified = asMap(simplifiedTexts());
    const std::pair<std::string, std::string> cases[] = {
        {"請選擇通訊埠", "请选择通讯埠"},
        {"請先選擇通訊埠編號。", "请先选择通讯埠编号。"},
        {"Connecting...", "连线中..."},
        // What the program has always said in English stays English.
        {"COM Port is not opened yet!", "COM Port is not opened yet!"},
        {"Go !!", "Go !!"},
        // Character for character, so that each text fits where the Traditional one did.
        {"沒有螢幕", "没有萤幕"},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(simplified.at(source), expected) << source;
}

TEST(TraditionalTexts, TranslateOnlyWhatTheProgramHoldsInEnglish) {
    const auto traditional = asMap(traditionalTexts());
    EXPECT_EQ(traditional.at("Connecting..."), "連線中...");
    for (const auto& [source, translation] : traditional) {
        EXPECT_TRUE(ascii(source)) << source;
        EXPECT_FALSE(ascii(translation)) << source;
    }
    // The program's own Chinese stays byte for byte as it is.
    EXPECT_EQ(traditional.count("請選擇通訊埠"), 0u);
    EXPECT_EQ(traditional.count("請先選擇通訊埠編號。"), 0u);
}
