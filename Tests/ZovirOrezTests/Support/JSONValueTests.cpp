#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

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
    // Large as a long transcript line is large: big values under a moderate number of keys. (Order-keeping
    // objects look keys up linearly, so a key count in the tens of thousands is slow by design.)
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
