#include "Vidav/Installer/YAMLNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

std::string roundTrip(const std::string& text) {
    const auto loaded = YAML::load(text);
    if (!loaded || !loaded->root)
        return "<unloadable>";
    return YAML::emit(*loaded->root).value_or("<unwritable>");
}

TEST(YAMLNodeTests, ScalarsAreStringsExactlyWhenAYAML11ReaderSaysSo) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"v: text", true},  {"v: '0755'", true},      {"v: 0755", false},     {"v: on", false},
        {"v: Off", false},  {"v: 2024-01-01", false}, {"v: 1.5e+3", false},   {"v: ~", false},
        {"v:", false},      {"v: !!str 12", true},    {"v: |\n  12\n", true}, {"v: 86400s", true},
        {"v: 0x1F", false}, {"v: .inf", false},       {"v: 1_000", false},    {"v: 12:30", false},
    };
    for (const auto& [text, isString] : cases) {
        const auto loaded = YAML::load(text);
        ASSERT_TRUE(loaded && loaded->root) << text;
        const YAML::Node* value = loaded->root->find("v");
        ASSERT_NE(value, nullptr) << text;
        EXPECT_EQ(value->isString(), isString) << text;
    }
}

TEST(YAMLNodeTests, WritingKeepsStylesAndTagsSortsKeysAndEscapesNonASCII) {
    EXPECT_EQ(roundTrip("b: 0755\na: '0755'\nc: !!str on\nd: !mine x\n"),
              "a: '0755'\nb: 0755\nc: !!str on\nd: !mine x\n");
    EXPECT_EQ(roundTrip("name: \"caf\xc3\xa9\"\n"), "name: \"caf\\xE9\"\n");
    EXPECT_EQ(YAML::emit(YAML::string("yes")).value_or(""), "'yes'\n");
    EXPECT_EQ(YAML::emit(YAML::string("plain")).value_or(""), "plain\n");
}

TEST(YAMLNodeTests, LoadingTellsWhatTheTreeCannotWriteBack) {
    EXPECT_FALSE(YAML::load("a: [\n").has_value());
    EXPECT_FALSE(YAML::load("a: 1\n---\nb: 2\n").has_value());
    const auto comments = YAML::load("# only a comment\n");
    ASSERT_TRUE(comments.has_value());
    EXPECT_FALSE(comments->root.has_value());
    for (const std::string text : {"a: &x 1\nb: *x\n", "? [1, 2]\n: pair\n", "a: &x 1\n"}) {
        const auto loaded = YAML::load(text);
        ASSERT_TRUE(loaded.has_value()) << text;
        EXPECT_TRUE(loaded->hasAnchorsOrComplexKeys) << text;
    }
    EXPECT_FALSE(YAML::load("a: {b: [1, 2]}\n")->hasAnchorsOrComplexKeys);
}

TEST(YAMLNodeTests, ANullKeyAndAnEmptyDocumentComeBackAsTheyWere) {
    // Written and read again, each document reads as the same tree: a null key stays null (not ''), and an
    // empty document stays one document holding null.
    for (const std::string& text :
         {std::string("? \n: v\n"), std::string("---\n"), std::string("a:\n  ? \n  : 1\n")}) {
        SCOPED_TRACE(text);
        const auto loaded = YAML::load(text);
        ASSERT_TRUE(loaded && loaded->root);
        const auto written = YAML::emit(*loaded->root);
        ASSERT_TRUE(written.has_value());
        const auto again = YAML::load(*written);
        ASSERT_TRUE(again && again->root) << *written;
        EXPECT_EQ(again->root->kind, loaded->root->kind) << *written;
        const auto nullKey = [](const YAML::Node& root) -> const YAML::Node* {
            const YAML::Node* map = &root;
            if (const YAML::Node* inner = root.find("a"))
                map = inner;
            return map->isMapping() && !map->entries.empty() ? &map->entries.front().first : nullptr;
        };
        if (const YAML::Node* key = nullKey(*loaded->root)) {
            ASSERT_NE(nullKey(*again->root), nullptr) << *written;
            EXPECT_TRUE(key->isNull());
            EXPECT_TRUE(nullKey(*again->root)->isNull()) << *written;
        } else {
            EXPECT_TRUE(again->root->isNull()) << *written;
        }
    }
}

} // namespace
} // namespace vidav
