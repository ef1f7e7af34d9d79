#include "ZovirOrez/Support/JSONMemberSelection.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

using namespace std::string_literals;

/// The deepest nesting of arrays and objects in a parsed value (0 for a scalar).
std::size_t depthOf(const JSONValue& value) {
    if (!value.is_structured())
        return 0;
    std::size_t deepest = 0;
    for (const JSONValue& child : value)
        deepest = std::max(deepest, depthOf(child));
    return deepest + 1;
}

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

TEST(JSONValue, UnpairedSurrogateEscapesReadAsTheReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string grinning = "\xF0\x9F\x98\x80"; // U+1F600, escaped as \ud83d\ude00
    struct Case {
        const char* json;
        std::string text;
    };
    const std::vector<Case> cases{
        {R"("\ud83d")", replacement},
        {R"("cut inside an emoji \ud83d")", "cut inside an emoji " + replacement},
        {R"("\udc00")", replacement},
        {R"("\ud83dx")", replacement + "x"},
        {R"("\ud83d\u0041")", replacement + "A"},
        {R"("\ud83d\n")", replacement + "\n"},
        {R"("\ude00\ud83d")", replacement + replacement},
        {R"("\ud83d\ud83d\ude00")", replacement + grinning},
        {R"("\ud83d\ude00\ude00")", grinning + replacement},
        {R"("\ud83d\ude00")", grinning},
        {R"("\uD83D\uDE00")", grinning},
        {R"("\\ud83d")", "\\ud83d"}, // an escaped backslash, then plain text
        {R"("\u00e9\ud800")", "\xC3\xA9" + replacement},
    };
    for (const Case& c : cases) {
        auto parsed = parseJSON(c.json);
        ASSERT_TRUE(parsed.has_value()) << c.json;
        EXPECT_EQ(parsed->get<std::string>(), c.text) << c.json;
    }

    // In keys and nested values alike, and only there: the text around keeps its bytes.
    auto nested = parseJSON(R"({"\udbff":[{"k":"a\udfff"}],"ok":"\ud83d\ude00"})");
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(compactJSON(*nested),
              "{\"" + replacement + "\":[{\"k\":\"a" + replacement + "\"}],\"ok\":\"" + grinning + "\"}");

    // Other broken escapes are still syntax errors.
    for (const char* bad : {R"("\ud83g")", R"("\ud83")", R"("\ud83d\u12")", R"("\x")"}) {
        auto parsed = parseJSON(bad);
        ASSERT_FALSE(parsed.has_value()) << bad;
        EXPECT_EQ(parsed.error().kind, JSONParseError::Kind::syntax) << bad;
    }
}

TEST(JSONValue, RefusesInputHoldingANulByte) {
    // The parser alone would take a NUL for the end of input and accept the first two.
    for (const std::string& bad : {"2\0"s, "{\"hook_event_name\":\"Stop\"}\0junk"s, "\0"s, "\0{}"s,
                                   "{\"a\":\"\0\"}"s, "[1]\0[[[["s, "\"\\\0\""s}) {
        auto parsed = parseJSON(bad);
        ASSERT_FALSE(parsed.has_value()) << ::testing::PrintToString(bad);
        EXPECT_EQ(parsed.error().kind, JSONParseError::Kind::syntax) << ::testing::PrintToString(bad);
    }
    // The escaped form is a character like any other.
    auto escaped = parseJSON(R"({"a":"x\u0000y"})");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ((*escaped)["a"].get<std::string>(), "x\0y"s);
}

TEST(JSONValue, DepthScanReadsStringsAsTheParserDoes) {
    struct Case {
        std::string json;
        std::size_t depth; // of the value; the scan must refuse it under any smaller cap
    };
    std::string objects;
    for (std::size_t i = 0; i < kMaxJSONDepth; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(kMaxJSONDepth, '}');
    const std::vector<Case> cases{
        {std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']'), kMaxJSONDepth},
        {objects, kMaxJSONDepth},
        {R"(["[[[{{{"])", 1},
        {R"(["\"", [1]])", 2},            // an escaped quote does not end the string
        {R"(["\\", [1]])", 2},            // an escaped backslash does not escape the quote after it
        {R"(["\\\"[", [1]])", 2},         // nor does the third backslash leave the string
        {R"(["\u005b", [1]])", 2},        // an escaped bracket is text
        {R"(["\ud83d", [1]])", 2},        // a repaired escape moves nothing
        {R"(["\ud83d\ude00[", [1]])", 2}, // a valid pair is skipped whole
        {R"({"[":{"]":[]}})", 3},
        {R"("]]]][[[[")", 0},
    };
    for (const Case& c : cases) {
        auto atDepth = parseJSON(c.json, c.depth);
        ASSERT_TRUE(atDepth.has_value()) << c.json;
        EXPECT_EQ(depthOf(*atDepth), c.depth) << c.json;
        if (c.depth == 0)
            continue;
        auto under = parseJSON(c.json, c.depth - 1);
        ASSERT_FALSE(under.has_value()) << c.json;
        EXPECT_EQ(under.error().kind, JSONParseError::Kind::tooDeep) << c.json;
    }
    // A backslash at the very end, inside or outside a string, is a syntax error and nothing more.
    for (const char* bad : {"[\"\\", "\\", "[\"a\\\\\\"})
        EXPECT_FALSE(parseJSON(bad).has_value()) << bad;
}

/// Random JSON text with a known depth, whose strings hold what the depth scan has to read past.
class RandomJSON {
public:
    explicit RandomJSON(std::uint32_t seed) : random_(seed) {}

    std::string text(std::size_t& depth) {
        std::string out;
        depth = 0;
        append(out, 0, depth);
        return out;
    }

    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }

private:
    void space(std::string& out) {
        static constexpr std::string_view spaces[] = {"", "", " ", "\n", "\t "};
        out += spaces[below(std::size(spaces))];
    }

    /// A string of random pieces after `prefix` (which keeps an object's keys apart).
    void string(std::string& out, std::string_view prefix = {}) {
        static constexpr std::string_view pieces[] = {
            "a",         "[",         "]",       "{",     "}",         ",",         ":",
            R"(\")",     R"(\\)",     R"(\/)",   R"(\n)", R"(\u005b)", R"(\u0022)", R"(\ud83d\ude00)",
            R"(\ud83d)", R"(\udc00)", "\xC3\xA9"};
        out += '"';
        out += prefix;
        for (std::size_t n = below(5); n > 0; --n)
            out += pieces[below(std::size(pieces))];
        out += '"';
    }

    void append(std::string& out, std::size_t depth, std::size_t& deepest) {
        space(out);
        const std::size_t kind = depth < 12 ? below(6) : 4 + below(2);
        if (kind < 4) {
            const bool object = kind % 2 == 0;
            deepest = std::max(deepest, depth + 1);
            out += object ? '{' : '[';
            for (std::size_t n = below(4), i = 0; i < n; ++i) {
                if (i > 0)
                    out += ',';
                if (object) {
                    space(out);
                    string(out, std::to_string(i));
                    space(out);
                    out += ':';
                }
                append(out, depth + 1, deepest);
            }
            space(out);
            out += object ? '}' : ']';
        } else if (kind == 4) {
            string(out);
        } else {
            static constexpr std::string_view scalars[] = {"1", "-2.5e3", "true", "null"};
            out += scalars[below(std::size(scalars))];
        }
        space(out);
    }

    std::mt19937 random_;
};

TEST(JSONValue, DepthScanAndParserAgreeOnRandomInput) {
    RandomJSON generator(20261217);
    static constexpr char replacements[] = {'[', ']', '{', '}', '"', '\\', ',', ':', '\0', 'u'};
    for (int round = 0; round < 3000; ++round) {
        std::size_t depth = 0;
        const std::string text = generator.text(depth);
        SCOPED_TRACE(text);

        auto exact = parseJSON(text, depth);
        ASSERT_TRUE(exact.has_value());
        EXPECT_EQ(depthOf(*exact), depth);
        if (depth > 0) {
            auto under = parseJSON(text, depth - 1);
            ASSERT_FALSE(under.has_value());
            EXPECT_EQ(under.error().kind, JSONParseError::Kind::tooDeep);
        }

        // Broken copies: whatever is accepted is within the cap, and a NUL anywhere is refused.
        for (int mutation = 0; mutation < 4; ++mutation) {
            std::string broken = text;
            const std::size_t at = generator.below(broken.size());
            const char replacement = replacements[generator.below(std::size(replacements))];
            switch (generator.below(3)) {
            case 0:
                broken[at] = replacement;
                break;
            case 1:
                broken.insert(broken.begin() + static_cast<std::ptrdiff_t>(at), replacement);
                break;
            default:
                broken.erase(at, 1 + generator.below(3));
                break;
            }
            const std::size_t cap = generator.below(depth + 2);
            auto parsed = parseJSON(broken, cap);
            if (parsed) {
                EXPECT_LE(depthOf(*parsed), cap) << ::testing::PrintToString(broken);
            }
            if (broken.find('\0') != std::string::npos) {
                ASSERT_FALSE(parsed.has_value()) << ::testing::PrintToString(broken);
                EXPECT_EQ(parsed.error().kind, JSONParseError::Kind::syntax);
            }
        }
    }
}

/// What the JSON library's own parser makes of `text`, under the same NUL and depth rules; for text without
/// an escape of half a surrogate pair, which only parseJSON repairs.
std::optional<JSONValue> libraryParse(std::string_view text, std::size_t maxDepth = kMaxJSONDepth) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    JSONValue value = JSONValue::parse(text, nullptr, false);
    if (value.is_discarded() || depthOf(value) > maxDepth)
        return std::nullopt;
    return value;
}

bool mayHoldASurrogateHalf(std::string_view text) {
    for (std::size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1))
        if (at + 3 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D'))
            return true;
    return false;
}

TEST(JSONValue, AcceptsAndReadsExactlyWhatTheLibraryParserDoes) {
    const std::vector<std::string> cases{
        // numbers
        "0",
        "-0",
        "-0.0",
        "01",
        "-",
        "-a",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e+",
        "1E5",
        "1e-5",
        "1.5e300",
        "1e400",
        "-1e400",
        "1e-400",
        "123456789012345678",
        "1234567890123456789",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        std::string(400, '9'),
        "0.1000000000000000055511151231257827",
        "[1,2.5,-3e2]",
        "1 2",
        "[1,]",
        "[,1]",
        // literals and blanks
        "true",
        "false",
        "null",
        "tru",
        "nul",
        "TRUE",
        " \t\r\n[ ] ",
        "\f[]",
        "\v[]",
        "[]\u00a0",
        "\xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        "{} \xEF\xBB\xBF",
        "/* c */ {}",
        // strings and escapes
        R"("")",
        R"("\"\\\/\b\f\n\r\t")",
        R"("\a")",
        R"("\u00E9\u00e9")",
        R"("\u0000")",
        R"("\ud83d\ude00")",
        R"("\u12")",
        "\"\x7f\"",
        "\"a\x01\"",
        "\"tab\there\"",
        "\"\xC3\xA9\"",
        "\"\xC3\"",
        "\"\xC0\x80\"",
        "\"\xE0\x80\x80\"",
        "\"\xE0\xA0\x80\"",
        "\"\xED\xA0\x80\"",
        "\"\xED\x9F\xBF\"",
        "\"\xF0\x90\x80\x80\"",
        "\"\xF0\x80\x80\x80\"",
        "\"\xF4\x8F\xBF\xBF\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF5\x80\x80\x80\"",
        "\"\xFF\"",
        "\"" + std::string(100, 'x') + "\xC3\xA9" + std::string(17, 'y') + "\"",
        // long strings, decoded a run at a time: escapes and characters of every length where runs and
        // registers end
        "\"" + std::string(61, 'x') + R"(\n\"\\\/\b\f\r\t)" + std::string(15, 'y') + R"(\\\u00e9\t)" + "\"",
        "\"" + std::string(63, 'x') + "\xF0\x9F\x98\x80" + std::string(14, 'y') +
            "\xE6\x97\xA5\\n\xD0\x98\\\"\"",
        "[\"" + std::string(30, 'x') + R"(\n)" + std::string(40, 'z') + "\xC3\xA9\",\"" +
            std::string(70, 'x') + R"(\\\\\\)" + "\"]",
        "{\"" + std::string(80, 'k') + R"(\t)" + "\":\"" + std::string(65, 'v') + "\xC3\"}",
        "\"" + std::string(64, 'x') + R"(\q)" + "\"",
        "\"unterminated",
        // strings long enough to be moved into the value rather than copied, in every place a value goes,
        // with short ones after them read through the same buffer
        "\"" + std::string(5000, 'x') + "\"",
        "[\"" + std::string(4096, 'x') + "\",\"a\",[\"" + std::string(4095, 'y') + "\"],\"" +
            std::string(6000, 'z') + R"(\n")" + "]",
        R"({"a":")" + std::string(5000, 'x') + R"(","b":{"c":")" + std::string(4096, 'y') +
            R"("},"a":"short","d":")" + std::string(7000, 'w') + "\xC3\xA9\"}",
        // structure and duplicates
        R"({"a":1,"b":[true,{"c":null}],"a":2})",
        R"({"a" : 1 , "b":2 })",
        R"({"a":1,})",
        R"({"a"})",
        R"({1:2})",
        R"({"a":1}})",
        R"([[]])",
        R"([[])",
        "{",
        "}",
        "",
        "[1]x",
    };
    for (const std::string& text : cases) {
        const auto expected = libraryParse(text);
        const auto parsed = parseJSON(text);
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << ::testing::PrintToString(text);
        if (expected) {
            EXPECT_EQ(*parsed, *expected) << ::testing::PrintToString(text);
            EXPECT_EQ(compactJSON(*parsed), compactJSON(*expected)) << ::testing::PrintToString(text);
        }
    }

    // Random values and broken copies of them.
    RandomJSON generator(20261228);
    static constexpr char replacements[] = {'[', ']', '{', '}', '"', '\\',   ',',   ':',
                                            '0', '-', 'e', '.', ' ', '\x80', '\xC3'};
    for (int round = 0; round < 3000; ++round) {
        std::size_t depth = 0;
        std::string text = generator.text(depth);
        for (int mutation = 0; mutation < 3; ++mutation) {
            if (mutation > 0) {
                const std::size_t at = generator.below(text.size());
                const char replacement = replacements[generator.below(std::size(replacements))];
                if (generator.below(2) == 0)
                    text[at] = replacement;
                else
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), replacement);
            }
            const auto parsed = parseJSON(text);
            const auto expected = libraryParse(text);
            if (mayHoldASurrogateHalf(text)) {
                if (expected) {
                    ASSERT_TRUE(parsed.has_value()) << ::testing::PrintToString(text);
                    EXPECT_EQ(*parsed, *expected) << ::testing::PrintToString(text);
                }
                continue;
            }
            ASSERT_EQ(parsed.has_value(), expected.has_value()) << ::testing::PrintToString(text);
            if (expected) {
                EXPECT_EQ(*parsed, *expected) << ::testing::PrintToString(text);
            }
        }
    }
}

TEST(JSONValue, CharactersBeyondASCIIAreCheckedAsTheLibraryChecksThemWhereverBlocksOfTheTextEnd) {
    // Long strings are checked and decoded in blocks of 64 bytes: each kind of sequence, whole or broken, at
    // every place in and across the first blocks, after plain text or escapes, and at the very end of the
    // text.
    const std::vector<std::string> sequences{
        "\xC3\xA9",
        "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xF4\x8F\xBF\xBF",
        "\xC3",
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x80\x80",
        "\xED\xA0\x80",
        "\xF0\x80\x80\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        "\x80",
        "\xE6\x97",
        "\xF0\x9F\x98",
        "\xC3\xA9\xA9",
        "\xE6\x97\xA5\xE6",
    };
    for (const std::string& sequence : sequences)
        for (std::size_t at = 0; at < 140; ++at)
            for (const std::string& before :
                 {std::string(at, 'x'), std::string(at, 'x') + R"(\n)", std::string(at, 'x') + R"(\\)",
                  std::string(at, 'x') + R"(\")", std::string(at, 'x') + R"(\t\\\/)"})
                for (const std::string& after : {std::string(150 - at, 'y') + "\"", "\""s, ""s}) {
                    const std::string text = "\"" + before + sequence + after;
                    const auto expected = libraryParse(text);
                    const auto parsed = parseJSON(text);
                    ASSERT_EQ(parsed.has_value(), expected.has_value()) << ::testing::PrintToString(text);
                    if (expected) {
                        EXPECT_EQ(*parsed, *expected) << ::testing::PrintToString(text);
                    }
                }
}

TEST(JSONValue, ShortStringsReadAsTheLibraryReadsThem) {
    // Strings of every length up to past one register, ended by each kind of byte the string check stops at,
    // with sixteen bytes or fewer left in the text and with more.
    const std::vector<std::string> ends{"\"",     "\\n\"",      "\\\"\"", "\\u00e9\"",      "\\q\"",
                                        "\x01\"", "\xC3\xA9\"", "\xC3\"", "\xED\xA0\x80\"", ""};
    for (std::size_t length = 0; length <= 20; ++length)
        for (const std::string& end : ends) {
            const std::string text = "\"" + std::string(length, 'x') + end;
            for (const std::string& whole :
                 {text, "[" + text + "]", "{" + text + ":1}",
                  "{" + text + ":" + text + ",\"" + std::string(20, 'k') + "\":1}"}) {
                const auto expected = libraryParse(whole);
                const auto parsed = parseJSON(whole);
                ASSERT_EQ(parsed.has_value(), expected.has_value()) << ::testing::PrintToString(whole);
                if (expected) {
                    EXPECT_EQ(*parsed, *expected) << ::testing::PrintToString(whole);
                }
            }
        }
}

/// `value` with only the members `members` names, in each object a selection reaches.
JSONValue selectedMembers(const JSONValue& value, std::span<const JSONMemberSelection> members) {
    if (!value.is_object() || members.empty())
        return value;
    JSONValue kept = JSONValue::object();
    for (const auto& [key, member] : value.items())
        for (const JSONMemberSelection& selection : members)
            if (selection.key == key)
                kept[key] = selectedMembers(member, selection.members);
    return kept;
}

TEST(JSONValue, AMemberParseRefusesWhatTheWholeParseRefusesAndKeepsOnlyTheNamedMembers) {
    static constexpr JSONMemberSelection inner[] = {{"2"}};
    static constexpr JSONMemberSelection outer[] = {{"1"}, {"0", inner}};
    static constexpr JSONMemberSelection selection[] = {{"0", outer}, {"2"}};
    const auto check = [](const std::string& text) {
        const auto whole = parseJSONQuietly(text);
        const auto selected = parseJSONMembersQuietly(text, selection);
        ASSERT_EQ(selected.has_value(), whole.has_value()) << ::testing::PrintToString(text);
        if (whole) {
            EXPECT_EQ(*selected, selectedMembers(*whole, selection)) << ::testing::PrintToString(text);
        }
    };
    for (const std::string& text :
         {std::string(R"({"0":{"1":[{"x":1}],"0":{"2":"a","3":"b"},"2":3},"1":{"0":{}},"2":[1,{"0":2}]})"),
          std::string(R"({"1":{"0":1},"0":"plain","2":{"0":{"1":2}}})"),
          // the last of twice the same key is kept, an object after a scalar and a scalar after an object
          std::string(R"({"0":{"1":1},"2":1,"0":{"0":{"2":2,"9":9}},"2":{"x":[]}})"),
          std::string(R"({"0":{"0":{"2":1}},"0":5})"),
          // members passed over still refuse the text where the whole parse does
          std::string(R"({"9":{"a":[1,2,}]},"0":1})"), std::string("{\"9\":\"\xC3\",\"0\":1}"),
          std::string("{\"9\":\"\x01\",\"0\":1}"), "{\"9\":\"a"s + '\0' + "\",\"0\":1}",
          std::string(R"({"9":"\ud83d","0":"\ud83d"})"), std::string(R"({"9":tru,"0":1})"),
          "{\"9\":" + std::string(600, '[') + std::string(600, ']') + "}",
          // long strings passed over are checked in whole blocks: a bad escape or a cut character far in,
          // and escapes and characters that are well formed, with a selected string after them
          "{\"9\":\"" + std::string(200, 'x') + "\\q\",\"0\":1}",
          "{\"9\":\"" + std::string(200, 'x') + "\xE2\x82\",\"0\":1}",
          "{\"9\":\"" + std::string(200, 'x') + "\\u00e9\\n\\\"\xC3\xA9\",\"0\":\"b\\tc\"}",
          // what is no object is built whole
          std::string(R"([{"9":1,"0":{"1":2}}])"), std::string(R"("0")"), std::string("{}"), std::string("")})
        check(text);

    RandomJSON generator(20261231);
    static constexpr char replacements[] = {'[', ']', '{', '}', '"', '\\', ',', ':', '0', '\xC3'};
    for (int round = 0; round < 3000; ++round) {
        std::size_t depth = 0;
        std::string text = "{\"0\":" + generator.text(depth) + ",\"1\":" + generator.text(depth) +
                           ",\"2\":" + generator.text(depth) + "}";
        check(text);
        const std::size_t at = generator.below(text.size());
        text[at] = replacements[generator.below(std::size(replacements))];
        check(text);
    }
}

TEST(JSONValue, QuietParseAcceptsWhatParseJSONAccepts) {
    for (const std::string& text :
         {std::string(R"({"a":"\ud83d","b":[1]})"), std::string("x{\"type\":\"user\"}"),
          std::string(600, '['), std::string("{\"a\":\"\0\"}", 8)}) {
        const auto loud = parseJSON(text);
        const auto quiet = parseJSONQuietly(text);
        ASSERT_EQ(quiet.has_value(), loud.has_value()) << ::testing::PrintToString(text);
        if (quiet) {
            EXPECT_EQ(*quiet, *loud);
        }
    }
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
