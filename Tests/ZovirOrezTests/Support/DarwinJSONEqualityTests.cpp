#include "ZovirOrez/Support/DarwinJSONEquality.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vidav {
namespace {

JSONValue parsed(std::string_view text) {
    auto value = parseJSON(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

TEST(DarwinJSONEquality, ComparesValuesAsTheAgentsReaderSeesThem) {
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    const Case cases[] = {
        // Booleans are numbers.
        {R"({"a":1})", R"({"a":true})", true},
        {R"({"a":0})", R"({"a":false})", true},
        {R"({"a":2})", R"({"a":true})", false},
        {"true", "1.0", true},
        {"1", "1.0", true},
        {"-1", "18446744073709551615", false},
        {"18446744073709551615", "1.8446744073709552e19", true},
        // Text is never a number, a boolean or null.
        {R"("1")", "1", false},
        {R"("true")", "true", false},
        {R"("")", "null", false},
        {R"("a")", R"("a")", true},
        {R"("a")", R"("A")", false},
        // Null only equals null.
        {"null", "null", true},
        {"null", "{}", false},
        {"null", "0", false},
        {"null", "false", false},
        // Arrays in order, objects in any order.
        {"[1,2]", "[2,1]", false},
        {"[1,2]", "[1,2]", true},
        {"[1,2]", "[1,2,3]", false},
        {"[]", "[]", true},
        {"[]", "{}", false},
        {"{}", "{}", true},
        {R"({"a":1,"b":"x"})", R"({"b":"x","a":1})", true},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
        {R"({"a":null})", R"({"b":null})", false},
        {R"({"A":1})", R"({"a":1})", false},
        // Nesting compares all the way down.
        {R"({"x":[1,{"y":"z"}]})", R"({"x":[1,{"y":"z"}]})", true},
        {R"({"x":[1,{"y":"z"}]})", R"({"x":[1,{"y":"Z"}]})", false},
        {R"({"x":[true,{"y":[false]}]})", R"({"x":[1,{"y":[0.0]}]})", true},
        // Kinds that never meet.
        {"{}", "0", false},
        {"[0]", "0", false},
        {"[]", "false", false},
    };
    for (const Case& c : cases) {
        const JSONValue left = parsed(c.left);
        const JSONValue right = parsed(c.right);
        EXPECT_EQ(DarwinJSONEquality::equalValues(left, right), c.equal) << c.left << " vs " << c.right;
        EXPECT_EQ(DarwinJSONEquality::equalValues(right, left), c.equal) << c.right << " vs " << c.left;
    }
}

TEST(DarwinJSONEquality, TextIsNotNormalised) {
    const JSONValue precomposed = "\u00e9";
    const JSONValue decomposed = "e\u0301";
    EXPECT_FALSE(DarwinJSONEquality::equalValues(precomposed, decomposed));
    EXPECT_FALSE(DarwinJSONEquality::equalValues({{"\u00e9", 1}}, {{"e\u0301", 1}}));
    EXPECT_TRUE(DarwinJSONEquality::equalValues({{"k", "\u00e9"}}, parsed(R"({"k":"\u00e9"})")));
}

TEST(DarwinJSONEquality, NaNEqualsNothingAndOtherKindsDiffer) {
    const JSONValue nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(DarwinJSONEquality::equalValues(nan, nan));
    EXPECT_FALSE(DarwinJSONEquality::equalValues(JSONValue::array({nan}), JSONValue::array({nan})));

    const JSONValue binary = JSONValue::binary({1, 2});
    EXPECT_FALSE(DarwinJSONEquality::equalValues(binary, binary));
    const JSONValue discarded(JSONValue::value_t::discarded);
    EXPECT_FALSE(DarwinJSONEquality::equalValues(discarded, discarded));
    EXPECT_FALSE(DarwinJSONEquality::equalValues(discarded, JSONValue()));
}

} // namespace
} // namespace vidav
