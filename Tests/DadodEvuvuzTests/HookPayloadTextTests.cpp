// The bridge's edits spliced into the agent's bytes against the same edits made on the parsed object: what
// the application reads from the sent bytes must be that object, key order included.
#include "DadodEvuvuz/HookPayloadText.h"
#include "TestPaths.h"

#include "ZovirOrez/Support/JSONTextReader.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace vidav {
namespace {

using namespace std::string_literals;

/// One edit the bridge makes: a key set to a value, or a key removed.
struct Edit {
    std::string key;
    std::optional<JSONValue> value; ///< absent: erase
};

/// The edits of one event, with the cases that are easy to get wrong: a key set twice, a key the payload
/// already has, a removed key, a key removed and added again, text that needs escapes.
const std::vector<Edit>& bridgeEdits() {
    static const std::vector<Edit> edits{
        {"_source", JSONValue("claude")},
        {"_ppid", JSONValue(4242)},
        {"_hook_ppid", JSONValue(17)},
        {"_ppid", JSONValue(0)},
        {"content", std::nullopt},
        {"session_id", JSONValue("replaced \"quoted\" \u00e9\x7f")},
        {"_tmp", JSONValue(true)},
        {"_tmp", std::nullopt},
        {"_captured_env", JSONValue::parse(R"({"TERM":"xterm","PATH":"/bin"})")},
        {"_tmp", JSONValue::array({1, "two"})},
        {"absent", std::nullopt},
        {"cwd", JSONValue("/home/dev/project")},
        {"_claude_config_dir", JSONValue("")},
    };
    return edits;
}

/// What today's bridge sent for `text`: the parsed object with the edits made on it.
JSONValue editedObject(const std::string& text, const std::vector<Edit>& edits) {
    JSONValue object = *parseJSON(text);
    for (const Edit& edit : edits) {
        if (edit.value)
            object[edit.key] = *edit.value;
        else
            object.erase(edit.key);
    }
    return object;
}

void expectSplicedAsParsed(const std::string& text, const std::string& label) {
    SCOPED_TRACE(label);
    auto payload = HookPayloadText::read(text);
    ASSERT_TRUE(payload.has_value());
    // Reads see what a reader of the object sees, before and between the edits.
    const JSONValue object = *parseJSON(text);
    for (const auto& [key, value] : object.items()) {
        ASSERT_TRUE(payload->contains(key)) << key;
        EXPECT_EQ(*payload->find(key), value) << key;
    }
    EXPECT_FALSE(payload->contains("absent"));
    EXPECT_EQ(payload->find("absent"), nullptr);
    for (const Edit& edit : bridgeEdits()) {
        if (edit.value)
            payload->set(edit.key, *edit.value);
        else
            payload->erase(edit.key);
        EXPECT_EQ(payload->contains(edit.key), edit.value.has_value()) << edit.key;
    }
    EXPECT_EQ(*payload->find("_ppid"), 0);

    const std::string sent = payload->request().joined();
    const auto read = parseJSON(sent);
    ASSERT_TRUE(read.has_value()) << sent.substr(0, 2000);
    const JSONValue expected = editedObject(text, bridgeEdits());
    // Compared whole, order included, without printing megabytes on a mismatch.
    EXPECT_TRUE(*read == expected) << sent.substr(0, 2000) << "\nexpected "
                                   << compactJSON(expected).substr(0, 2000);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

TEST(HookPayloadText, SplicedEditsReadAsTheEditedObjectOnRealPayloads) {
    const auto folder = std::filesystem::path(testing::paths::sharedFixtures) / "claude-code/bash-turn";
    std::size_t payloads = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json")
            continue;
        const std::string text = fileText(entry.path());
        ASSERT_FALSE(text.empty()) << entry.path();
        expectSplicedAsParsed(text, entry.path().filename().string());
        ++payloads;
    }
    EXPECT_GE(payloads, 6u);
}

TEST(HookPayloadText, SplicedEditsReadAsTheEditedObjectOnHardPayloads) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty object", "{}"},
        {"blanks everywhere", " \t\r\n{ \"a\" : 1 ,\n \"b\" : [ 1 , { } ] , \"content\" : \"x\" }\n "},
        {"byte order mark", "\xEF\xBB\xBF{\"session_id\":\"s\"}"},
        {"bridge keys present, twice", R"({"_ppid":1,"a":1,"_source":"x","a":2,"_ppid":"y","_source":"z"})"},
        {"removed key written three times", R"({"content":1,"k":2,"content":[3],"content":{"c":4}})"},
        {"only removed keys", R"({"content":1,"content":2})"},
        {"last key replaced", R"({"x":1,"session_id":"old"})"},
        {"first key replaced", R"({"session_id":"old","x":1})"},
        {"keys spelled with escapes",
         R"({"session\u005fid":"s","_s\u006furce":"x","c\u006Fntent":1,"\u00e9":2})"},
        {"halves of surrogate pairs", R"({"t":"cut \ud83d","k\udc00":1,"pair":"\ud83d\ude00"})"},
        {"bridge keys nested, not at the top",
         R"({"x":{"_source":1,"cwd":2,"content":3},"y":[{"_ppid":1}]})"},
        {"null values", R"({"session_id":null,"cwd":null,"content":null})"},
        {"numbers kept as written",
         R"({"a":-0,"b":1.5e3,"c":18446744073709551615,"d":-9223372036854775809,"e":0.1})"},
        {"escapes in values", R"({"a":"\"\\\/\b\f\n\r\t\u0000","b":"\u00e9\uFFFF"})"},
    };
    for (const auto& [label, text] : cases)
        expectSplicedAsParsed(text, label);
}

TEST(HookPayloadText, SplicedEditsReadAsTheEditedObjectOnTenMebibytes) {
    std::string text = R"({"session_id":"wide","hook_event_name":"PreToolUse","tool_input":{)";
    for (int i = 0; i < 21'000; ++i)
        text += (i > 0 ? ",\"f" : "\"f") + std::to_string(21'000 - i) + "\":\"" +
                std::string(500, 'a' + i % 26) + "\\n\\u00e9\"";
    text += R"(},"content":"gone","tool_name":"Write"})";
    ASSERT_GE(text.size(), 10u << 20);
    expectSplicedAsParsed(text, "10 MiB");

    // Only the bridge's own bytes are new: the agent's go out as they came.
    auto payload = HookPayloadText::read(text);
    ASSERT_TRUE(payload.has_value());
    payload->set("_source", JSONValue("claude"));
    const HookPayloadText::Request request = payload->request();
    std::size_t generated = 0;
    for (const std::string& piece : request.generated)
        generated += piece.size();
    EXPECT_LT(generated, 64u);
    EXPECT_LE(request.pieces.size(), 6u);
}

// Long strings are checked 64 bytes at a time, with which bytes are escaped carried from block to block:
// every kind of escape and of refused byte, at every place across two blocks, is accepted or refused as the
// parser does, and what is accepted reads as the parser reads it.
TEST(HookPayloadText, ChecksLongStringsAsTheParserDoesWhereverTheirEscapesFall) {
    std::vector<std::string> pieces{
        R"(\\)",     R"(\")",      R"(\/)",    R"(\n)",       R"(\u00e9)",   R"(\ud83d\ude00)",
        "\xC3\xA9",  R"(\\\")",    R"(\\\\")", R"(\\\\\\\")", R"(\\\\\\")",  R"(\\")",
        "\\x",       "\\\x01",     "\x01",     "\x7f",        "\xC3",        R"(\u12)",
        R"(\ud83d)", "\\\xC3\xA9", R"(")",     R"(\"\"\"\")", R"(\\\\\\\\)", R"(\\\\\\\\\")",
    };
    // Characters of two, three and four bytes, and sequences that are not UTF-8 (cut short, a lone
    // continuation byte, overlong, a surrogate, past U+10FFFF), where a character may cross the blocks.
    pieces.insert(pieces.end(),
                  {"\xE6\x97\xA5\xC3\xA9", "\xF0\x9F\x98\x80x", "\xC3\xA9\\n\xE2\x80\x9C", "\xE6\x97",
                   "\xF0\x9F\x98", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3\xA9\xA9"});
    // Text in another script: a character after a character through whole blocks, and then one cut short.
    std::string script;
    for (int i = 0; i < 50; ++i)
        script += i % 3 == 0 ? "\xD0\x98" : i % 3 == 1 ? "\xE6\x97\xA5" : "\xF0\x9F\x98\x80";
    pieces.push_back(script);
    pieces.push_back(script + "\xD0");
    std::size_t accepted = 0, refused = 0;
    for (const std::string& piece : pieces)
        for (std::size_t offset = 0; offset < 140; ++offset) {
            const std::string text = R"({"a":")" + std::string(offset, 'x') + piece +
                                     std::string(150 - offset, 'y') + R"(","b":1})";
            const auto payload = HookPayloadText::read(text);
            const auto parsed = parseJSON(text);
            ASSERT_EQ(payload.has_value(), parsed.has_value())
                << ::testing::PrintToString(piece) << " at " << offset;
#ifdef VIDAV_JSON_AVX2_BLOCKS
            // Both widths of the block check, whichever this processor runs, stop at the same byte, whether
            // they pass over escapes of characters by their codes or not.
            if (__builtin_cpu_supports("avx2")) {
                for (const bool codes : {false, true})
                    ASSERT_EQ(JSONEscapedBlocks::sse2End(text.data(), 6, text.size(), codes),
                              JSONEscapedBlocks::avx2End(text.data(), 6, text.size(), codes))
                        << ::testing::PrintToString(piece) << " at " << offset;
            }
#endif
            if (!payload) {
                ++refused;
                continue;
            }
            ++accepted;
            ASSERT_NE(payload->find("a"), nullptr);
            EXPECT_EQ(*payload->find("a"), (*parsed)["a"])
                << ::testing::PrintToString(piece) << " at " << offset;
            EXPECT_EQ(parseJSON(payload->request().joined()), parsed) << ::testing::PrintToString(piece);
        }
    // Both kinds are there, so neither verdict can pass by default.
    EXPECT_GT(accepted, 1000u);
    EXPECT_GT(refused, 1000u);
}

// The request is written compactly: blanks around the object (the line end an agent writes after it, a byte
// order mark) never reach it, and blanks within the members are taken out; either way it is, byte for byte,
// the request of the compact text.
TEST(HookPayloadText, SendsTheBytesOfTheCompactTextWhateverBlanksSurroundIt) {
    std::vector<std::pair<std::string, std::string>> cases{
        {"{\"session_id\":\"s\",\"a\":[1,{}]}\n", R"({"session_id":"s","a":[1,{}]})"},
        {" \t\r\n{\"session_id\":\"s\"}\n ", R"({"session_id":"s"})"},
        {"\xEF\xBB\xBF{\"session_id\":\"s\",\"cwd\":\"/x\"}\n", R"({"session_id":"s","cwd":"/x"})"},
        {"{ \"session_id\":\"s\",\"cwd\":\"/x\" }", R"({"session_id":"s","cwd":"/x"})"},
        {"{\"session_id\" : \"s\"}\n", R"({"session_id":"s"})"},
        {"{\"session_id\":\"s\", \"a\":[1, {\"b\" : \" x \"}]}\n",
         R"({"session_id":"s","a":[1,{"b":" x "}]})"},
        {" {}\n", "{}"},
        {"\xEF\xBB\xBF{ \"session_id\" : \"s\" , \"a\" : \"\\\" , \" }\n",
         R"({"session_id":"s","a":"\" , "})"},
    };
    // Blanks at every few bytes, too many to keep each run's place, around strings with escaped quotes.
    std::string manyBlanks = "{ \"session_id\": \"s\", \"a\": [", manyCompact = R"({"session_id":"s","a":[)";
    for (int i = 0; i < 5'000; ++i) {
        manyBlanks += i == 0 ? "\"\\\" , \\\\\", 1" : " , \"\\\" , \\\\\", 1";
        manyCompact += i == 0 ? R"("\" , \\",1)" : R"(,"\" , \\",1)";
    }
    manyBlanks += " ] }\n";
    manyCompact += "]}";
    cases.emplace_back(manyBlanks, manyCompact);
    for (const auto& [text, compact] : cases) {
        auto payload = HookPayloadText::read(text);
        auto expected = HookPayloadText::read(compact);
        ASSERT_TRUE(payload.has_value()) << ::testing::PrintToString(text);
        ASSERT_TRUE(expected.has_value()) << compact;
        for (auto* edited : {&*payload, &*expected}) {
            edited->set("_source", JSONValue("claude"));
            edited->set("cwd", JSONValue("/home/dev"));
        }
        EXPECT_EQ(payload->request().joined(), expected->request().joined())
            << ::testing::PrintToString(text);
    }
}

TEST(HookPayloadText, RefusesWhatIsNotAnObjectAsTheParserDoes) {
    struct Case {
        std::string text;
        std::optional<std::string> typeName; ///< absent: not JSON
    };
    const std::vector<Case> cases{
        {"[1]", "array"},
        {R"("text")", "string"},
        {"-1.5", "number"},
        {"true", "boolean"},
        {"null", "null"},
        {"", std::nullopt},
        {"{", std::nullopt},
        {R"({"a":1}x)", std::nullopt},
        {R"({"a":1,})", std::nullopt},
        {"{\"a\":\"\0\"}"s, std::nullopt},
        {"{\"a\":1}\0"s, std::nullopt},
        {R"({"a":1e400})", std::nullopt},
        {"{\"a\":\"\xC3\"}", std::nullopt},
        {std::string(600, '[') + std::string(600, ']'), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto payload = HookPayloadText::read(c.text);
        ASSERT_FALSE(payload.has_value()) << ::testing::PrintToString(c.text);
        EXPECT_EQ(payload.error().input, c.text) << "the input comes back for the log";
        const auto parsed = parseJSON(c.text);
        if (c.typeName) {
            EXPECT_EQ(payload.error().kind, HookPayloadText::Refusal::Kind::notAnObject);
            EXPECT_EQ(payload.error().typeName, *c.typeName);
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->type_name(), *c.typeName);
        } else {
            EXPECT_EQ(payload.error().kind, HookPayloadText::Refusal::Kind::notJSON)
                << ::testing::PrintToString(c.text);
            EXPECT_FALSE(parsed.has_value()) << ::testing::PrintToString(c.text);
        }
    }
}

} // namespace
} // namespace vidav
