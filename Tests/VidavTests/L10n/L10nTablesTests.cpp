#include "Vidav/L10n/L10nTables.h"

#include "Vidav/L10n/L10nFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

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
