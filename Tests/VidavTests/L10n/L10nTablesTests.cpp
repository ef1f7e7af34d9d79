#include "Vidav/L10n/L10nTables.h"

#include "Vidav/L10n/L10nFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

// The argument each placeholder takes and how, whatever the order the translation puts them in.
std::set<L10nFormat::Placeholder> placeholderSet(const std::string& text) {
    const auto found = L10nFormat::placeholders(text);
    return found ? std::set<L10nFormat::Placeholder>(found->begin(), found->end())
                 : std::set<L10nFormat::Placeholder>{};
}

TEST(L10nTablesTests, EveryShippedTableDecodesWithTheEnglishKeysAndTheirPlaceholders) {
    const auto english = L10nTables::decode(L10nTables::source("en"));
    ASSERT_TRUE(english) << english.error();
    ASSERT_FALSE(english->empty());
    for (const auto code : L10nTables::codes) {
        SCOPED_TRACE(std::string(code));
        const auto table = L10nTables::decode(L10nTables::source(code));
        ASSERT_TRUE(table) << table.error();
        EXPECT_EQ(table->size(), english->size());
        for (const auto& [key, englishText] : *english) {
            const auto found = table->find(key);
            if (found == table->end()) {
                ADD_FAILURE() << "missing key " << key;
                continue;
            }
            ASSERT_TRUE(L10nFormat::placeholders(found->second).has_value()) << key << ": " << found->second;
            EXPECT_EQ(placeholderSet(found->second), placeholderSet(englishText))
                << key << ": " << found->second;
            EXPECT_FALSE(found->second.empty()) << key;
        }
        // A locale identifier, not prose: a translation must not translate it.
        EXPECT_TRUE(
            std::regex_match(table->at("meter_date_locale"), std::regex("[a-z]{2}_[A-Z]{2}(_POSIX)?")))
            << table->at("meter_date_locale");
        // The table the lookup uses is the file's.
        const L10nTables::Table* built = L10nTables::table(code);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(*built, *table);
    }
    EXPECT_EQ(L10nTables::table("pt"), nullptr);
    EXPECT_TRUE(L10nTables::source("pt").empty());
}

// Another desktop's words for its keys, hardware and places, per table; a text here names this desktop's
// ("Ctrl", "the top bar", "this computer"). Latin words are matched in lower case.
const std::map<std::string_view, std::vector<std::string_view>> refusedWords = {
    {"en", {"menu bar", "menubar", "notch", "trackpad"}},
    {"de", {"menüleiste", "notch", "trackpad"}},
    {"fr", {"barre des menus", "encoche", "notch", "trackpad"}},
    {"es", {"barra de menús", "muesca", "notch", "trackpad"}},
    {"tr", {"menü çubuğu", "çentik", "notch", "trackpad"}},
    {"ja", {"メニューバー", "ノッチ", "トラックパッド"}},
    {"ko", {"메뉴 막대", "메뉴바", "노치", "트랙패드"}},
    {"zh", {"菜单栏", "刘海", "触控板"}},
    {"zh-Hant", {"選單列", "瀏海", "觸控式軌跡板", "觸控板"}},
};

TEST(L10nTablesTests, NoTextNamesAnotherDesktopsKeySymbolsHardwareOrPlaces) {
    // The machine's name as a word of its own ("this Mac", "Mac이"), not inside another word or name.
    const std::regex machine("(^|[^A-Za-z])Mac([^A-Za-z]|$)");
    for (const auto code : L10nTables::codes) {
        SCOPED_TRACE(std::string(code));
        ASSERT_TRUE(refusedWords.contains(code)) << "a table without its list of refused words";
        const L10nTables::Table* table = L10nTables::table(code);
        ASSERT_NE(table, nullptr);
        for (const auto& [key, text] : *table) {
            for (const std::string_view symbol : {"\u2318", "\u2325", "\u2303", "\u21e7"})
                EXPECT_EQ(text.find(symbol), std::string::npos) << key << ": " << text;
            EXPECT_FALSE(std::regex_search(text, machine)) << key << ": " << text;
            std::string lower = text;
            std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
            for (const std::string_view word : refusedWords.at(code))
                EXPECT_EQ(lower.find(word), std::string::npos) << key << " says \"" << word << "\": " << text;
        }
    }
}

TEST(L10nTablesTests, DecodeRefusesDuplicateKeysNonTextValuesAndOtherShapes) {
    const std::map<std::string, std::string> cases = {
        {R"({"a": "x", "b": "y", "a": "z"})", "key \"a\" given twice"},
        {R"({"a": 1})", "key \"a\": expected a text"},
        {R"(["a"])", "not a JSON object"},
        {R"({"a": )", "not valid JSON"},
    };
    for (const auto& [json, problem] : cases) {
        const auto decoded = L10nTables::decode(json);
        ASSERT_FALSE(decoded) << json;
        EXPECT_EQ(decoded.error(), problem);
    }
    // Texts keep their line breaks and typographic characters as written.
    const auto decoded = L10nTables::decode(R"({"a": "x\n— ✓", "b": "y"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at("a"), "x\n— ✓");
    EXPECT_EQ(decoded->at("b"), "y");
}

} // namespace
} // namespace vidav
