#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

const JSONValue kObjectValue = JSONValue::parse(R"({"x": [1, "a/b"]})");

struct SetCase {
    const char* name;
    std::string text;
    std::string key;
    JSONValue value;
    std::optional<std::string> expected;
};

TEST(JSONMinimalEditor, SetsOneTopLevelKeyAndKeepsEveryOtherByte) {
    const std::vector<SetCase> cases{
        {"one-line object", R"({"a": 1})", "b", 2, "{\"a\": 1,\n  \"b\": 2\n}"},
        {"empty object", "{}", "b", 2, "{\n  \"b\": 2\n}"},
        {"empty object with spaces inside, text around", "// head\n{   }\n// tail", "b", true,
         "// head\n{\n  \"b\": true\n}\n// tail"},
        {"four-space indent, object value", "{\n    \"a\": 1\n}\n", "b", kObjectValue,
         "{\n    \"a\": 1,\n    \"b\": {\n      \"x\": [\n        1,\n        \"a/b\"\n      ]\n    }\n}\n"},
        {"existing key: only the value changes, comment after the colon kept",
         "{\n  \"a\": /* keep */ 1, // c\n  \"b\": 2\n}", "a", "new",
         "{\n  \"a\": /* keep */ \"new\", // c\n  \"b\": 2\n}"},
        {"last member followed by a line comment", "{\n  \"a\": 1 // note\n}", "b", 2,
         "{\n  \"a\": 1,\n  \"b\": 2 // note\n}"},
        {"object holding only a comment", "{\n  // only this\n}", "b", 2, "{\n  // only this\n  \"b\": 2\n}"},
        {"trailing comma stays after the new member", "{\n  \"a\": 1,\n}", "b", 2,
         "{\n  \"a\": 1,\n  \"b\": 2,\n}"},
        {"CRLF lines: added lines end in CRLF too", "{\r\n  \"a\": 1\r\n}\r\n", "b", 2,
         "{\r\n  \"a\": 1,\r\n  \"b\": 2\r\n}\r\n"},
        {"UTF-8 kept and the solidus not escaped", "{}", "k", "é/ü", "{\n  \"k\": \"é/ü\"\n}"},
        {"key escaped", "{}", "q\"\n", 1, "{\n  \"q\\\"\\n\": 1\n}"},
        {"wrong literals and odd numbers are passed over", R"({"a": tru, "n": 1.2.3e+-})", "b", nullptr,
         "{\"a\": tru, \"n\": 1.2.3e+-,\n  \"b\": null\n}"},
        {"escaped key matches its decoded name", R"({"\u0061": 1})", "a", 2, R"({"\u0061": 2})"},
        {"surrogate pair in a key", R"({"\ud83d\ude00": 1})", "x", 2,
         "{\"\\ud83d\\ude00\": 1,\n  \"x\": 2\n}"},
        {"byte-order mark refused", "\xEF\xBB\xBF{}", "b", 2, std::nullopt},
        {"top-level array refused", "[1]", "b", 2, std::nullopt},
        {"empty text refused", "", "b", 2, std::nullopt},
        {"only comments refused", "// nothing\n/* here */", "b", 2, std::nullopt},
        {"unclosed object refused", "{\"a\": 1", "b", 2, std::nullopt},
        {"unclosed block comment refused", "{\"a\": 1 /* open }", "b", 2, std::nullopt},
        {"missing colon refused", "{\"a\" 1}", "b", 2, std::nullopt},
        {"lone high surrogate in a value refused", R"({"a": "\ud83d"})", "b", 2, std::nullopt},
        {"lone low surrogate in a key refused", R"({"\ude00": 1})", "b", 2, std::nullopt},
        {"high surrogate with a wrong partner refused", R"({"a": "\ud83d\u0041"})", "b", 2, std::nullopt},
        {"duplicate key refused", R"({"a": 1, "a": 2})", "a", 3, std::nullopt},
        {"invalid UTF-8 refused", "{\"a\": \"\xFF\"}", "b", 2, std::nullopt},
        {"non-finite number refused", "{}", "b", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JSONMinimalEditor::setTopLevelValue(c.text, c.key, c.value), c.expected);
    }
}

TEST(JSONMinimalEditor, LaterMembersWithTheSameKeyAsAnotherAreLeftAlone) {
    // The duplicate of another key does not stop an edit of a third.
    EXPECT_EQ(JSONMinimalEditor::setTopLevelValue(R"({"a": 1, "a": 2, "b": 0})", "b", 5),
              R"({"a": 1, "a": 2, "b": 5})");
}

struct DeleteCase {
    const char* name;
    std::string text;
    std::string key;
    std::optional<std::string> expected;
};

TEST(JSONMinimalEditor, DeletesOneTopLevelKeyWithItsComma) {
    const std::vector<DeleteCase> cases{
        {"only key, braces side by side, text around kept", "// a\n{\n  \"k\": 1\n}\n// b", "k",
         "// a\n{}\n// b"},
        {"only key followed by a trailing comma", "{ \"k\": 1, }", "k", "{}"},
        {"only key beside a comment", "{\n  // c\n  \"k\": 1\n}", "k", "{\n  // c\n  \n}"},
        {"only key with a comma and a comment after it", "{\"k\": 1, // c\n}", "k", "{ // c\n}"},
        {"first of three pretty-printed", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}", "a",
         "{\n  \"b\": 2,\n  \"c\": 3\n}"},
        {"middle of three on one line", R"({"a": 1, "b": 2, "c": 3})", "b", R"({"a": 1, "c": 3})"},
        {"last of several: comma goes, comment stays on the previous line",
         "{\n  \"a\": 1, // about a\n  \"b\": 2\n}", "b", "{\n  \"a\": 1 // about a\n}"},
        {"last of several with the brace on its line: a line feed saves the brace",
         "{\n  \"a\": 1, // about a\n  \"b\": 2}", "b", "{\n  \"a\": 1 // about a\n}"},
        {"CRLF: the deleted line goes with its CR LF", "{\r\n  \"a\": 1,\r\n  \"b\": 2\r\n}\r\n", "a",
         "{\r\n  \"b\": 2\r\n}\r\n"},
        {"absent key: unchanged", "{\n  // c\n  \"a\": 1,\n}", "z", "{\n  // c\n  \"a\": 1,\n}"},
        {"absent key in a text that does not scan", "{\"a\": 1", "z", std::nullopt},
        {"duplicate key refused", R"({"k": 1, "k": 2})", "k", std::nullopt},
        {"array refused", "[]", "k", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JSONMinimalEditor::deleteTopLevelKey(c.text, c.key), c.expected);
    }
}

TEST(JSONCommentStripping, RemovesCommentsOutsideStringsOnly) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{\"a\": 1 // c\n}", "{\"a\": 1 \n}"},
        {"{/* x */\"a\"/**/: 1}", "{\"a\": 1}"},
        {R"({"u": "http://x/*y*/"})", R"({"u": "http://x/*y*/"})"},
        {R"({"q": "a\"//b"} // c)", R"({"q": "a\"//b"} )"},
        {"{} /* unclosed", "{} "},
        {"\"unterminated // still string", "\"unterminated // still string"},
        {"a / b /", "a / b /"},
        {"/*/ not closed by its own opener */x", "x"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ConfigInstaller::stripJSONComments(input), expected) << input;
}

TEST(JSONFileReading, ReadsObjectsOnlyAndRefusesWhatStrictJSONRefuses) {
    testing::TemporaryDirectory dir{"vidav-parse-json-file"};
    const auto write = [&](const std::string& bytes) {
        const auto path = dir.path() / "f.json";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    EXPECT_EQ(ConfigInstaller::parseJSONFile(dir.path() / "missing.json"), std::nullopt);
    const auto object = ConfigInstaller::parseJSONFile(write("// c\n{\"a\": /* b */ [1]}\n"));
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(compactJSON(*object), R"({"a":[1]})");
    for (const std::string bad : {"", "  \n", "{\"a\": 1,}", "[1]", "3", "{\"a\": \"\xC3\"}", "{'a': 1}"})
        EXPECT_EQ(ConfigInstaller::parseJSONFile(write(bad)), std::nullopt) << bad;
}

} // namespace
} // namespace vidav
