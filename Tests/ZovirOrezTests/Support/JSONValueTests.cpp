#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vidav {
namespace {

std::vector<std::string> keysOf(const JSONValue& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(JSONValue, RejectsInputNestedBeyondTheLimitWithoutRecursing) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    auto parsed = parseJSON(deep);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, JSONParseError::Kind::tooDeep);

    // Unclosed deep input is refused the same way, before the parser sees it.
    auto unclosed = parseJSON(std::string(100'000, '{'));
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(unclosed.error().kind, JSONParseError::Kind::tooDeep);
}

TEST(JSONValue, DepthLimitIsExactAndIgnoresBracketsInStrings) {
    const std::string atLimit = std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']');
    EXPECT_TRUE(parseJSON(atLimit).has_value());
    const std::string overLimit = "[" + atLimit + "]";
    EXPECT_FALSE(parseJSON(overLimit).has_value());

    const std::string bracketsInText = R"({"a":")" + std::string(10'000, '[') + R"(\"{{"})";
    auto parsed = parseJSON(bracketsInText);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["a"].get<std::string>().size(), 10'003u);
}

TEST(JSONValue, ParsesALargeObjectAndKeepsKeyOrder) {
    // Large as a long transcript line is large: big values under a moderate number of keys.
    std::string big = "{";
    std::size_t i = 0;
    while (big.size() < 10 * 1024 * 1024) {
        if (i > 0)
            big += ',';
        big += "\"key" + std::to_string(i) + "\":\"" + std::string(5000, 'x') + "\"";
        ++i;
    }
    big += "}";
    auto parsed = parseJSON(big);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->size(), i);
    EXPECT_EQ(parsed->begin().key(), "key0");

    auto ordered = parseJSON(R"({"z":1,"a":2})");
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(compactJSON(*ordered), R"({"z":1,"a":2})");
}

TEST(JSONValue, ParsesAnObjectOfTwoHundredThousandKeysAndFindsEachByHashing) {
    constexpr std::size_t keyCount = 200'000;
    std::string text = "{";
    for (std::size_t i = 0; i < keyCount; ++i) {
        if (i > 0)
            text += ',';
        // Descending names: an order kept by sorting would show.
        text += "\"k" + std::to_string(keyCount - i) + "\":" + std::to_string(i);
    }
    text += "}";
    auto parsed = parseJSON(text);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), keyCount);
    EXPECT_EQ(parsed->begin().key(), "k200000");
    EXPECT_EQ(std::prev(parsed->end()).key(), "k1");
    for (std::size_t i : {std::size_t{0}, keyCount / 2, keyCount - 1}) {
        const std::string key = "k" + std::to_string(keyCount - i);
        ASSERT_TRUE(parsed->contains(key)) << key;
        EXPECT_EQ(parsed->find(std::string_view(key))->get<std::size_t>(), i);
    }
    EXPECT_EQ(compactJSON(*parsed), text);

    // Erasing from the middle keeps the order and every key after it still found.
    EXPECT_EQ(parsed->erase("k100000"), 1u);
    EXPECT_FALSE(parsed->contains("k100000"));
    EXPECT_EQ((*parsed)["k99999"], keyCount / 2 + 1);
    EXPECT_EQ((*parsed)["k1"], keyCount - 1);
    EXPECT_EQ(std::prev(parsed->end()).key(), "k1");
    EXPECT_EQ(parsed->size(), keyCount - 1);
}

TEST(JSONValue, ObjectsKeepKeyOrderThroughEveryChange) {
    auto parsed = parseJSON(R"({"z":1,"a":2,"m":3,"b":4,"y":5})");
    ASSERT_TRUE(parsed.has_value());
    JSONValue object = *parsed;

    object["c"] = 6; // added at the end
    object["a"] = 7; // replaced in place
    EXPECT_EQ(compactJSON(object), R"({"z":1,"a":7,"m":3,"b":4,"y":5,"c":6})");

    // Erase by key, by iterator and by range: what remains keeps its order and stays findable.
    EXPECT_EQ(object.erase("m"), 1u);
    EXPECT_EQ(object.erase(std::string_view("absent")), 0u);
    object.erase(object.find("z"));
    EXPECT_EQ(compactJSON(object), R"({"a":7,"b":4,"y":5,"c":6})");
    EXPECT_EQ(keysOf(object), (std::vector<std::string>{"a", "b", "y", "c"}));
    for (const char* key : {"a", "b", "y", "c"})
        EXPECT_TRUE(object.contains(key)) << key;
    object.erase(std::next(object.begin()), std::prev(object.end()));
    EXPECT_EQ(compactJSON(object), R"({"a":7,"c":6})");
    EXPECT_EQ(object["c"], 6);

    // emplace leaves a present key alone; update replaces in place and appends the new keys.
    EXPECT_FALSE(object.emplace("a", 0).second);
    object.update(JSONValue::parse(R"({"n":1,"a":8})"));
    EXPECT_EQ(compactJSON(object), R"({"a":8,"c":6,"n":1})");

    // A key given twice keeps its first place and its last value.
    auto duplicate = parseJSON(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(duplicate.has_value());
    EXPECT_EQ(compactJSON(*duplicate), R"({"a":3,"b":2})");

    // Equality sees order, as it did when objects were plain ordered vectors.
    EXPECT_EQ(JSONValue::parse(R"({"a":1,"b":2})"), JSONValue::parse(R"({"a":1,"b":2})"));
    EXPECT_NE(JSONValue::parse(R"({"a":1,"b":2})"), JSONValue::parse(R"({"b":2,"a":1})"));
    EXPECT_LT(JSONValue::parse(R"({"a":1})"), JSONValue::parse(R"({"a":2})"));
}

TEST(JSONValue, FindsKeysGivenAsAnyKindOfString) {
    const JSONValue object = JSONValue::parse(R"({"tool_input":{"command":"ls"},"":0})");
    const std::string owned = "tool_input";
    EXPECT_NE(object.find(owned), object.end());
    EXPECT_NE(object.find(std::string_view(owned)), object.end());
    EXPECT_NE(object.find("tool_input"), object.end());
    EXPECT_EQ(object.find(std::string_view(owned).substr(0, 4)), object.end());
    EXPECT_EQ(object.count(std::string_view("")), 1u);
    EXPECT_EQ(object.value("tool_input", JSONValue())["command"], "ls");
    EXPECT_EQ(object.at(std::string_view("tool_input")).at("command"), "ls");
}

TEST(JSONValue, SyntaxErrorsAreValuesNotExceptions) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1}x", "\xff"}) {
        auto parsed = parseJSON(bad);
        ASSERT_FALSE(parsed.has_value()) << bad;
        EXPECT_EQ(parsed.error().kind, JSONParseError::Kind::syntax) << bad;
    }
}

TEST(JSONValue, CompactTextReplacesInvalidUTF8InsteadOfThrowing) {
    JSONValue value = {{"t", std::string("a\xff"
                                         "b")}};
    EXPECT_EQ(compactJSON(value), "{\"t\":\"a\xEF\xBF\xBD"
                                  "b\"}");
}

} // namespace
} // namespace vidav
