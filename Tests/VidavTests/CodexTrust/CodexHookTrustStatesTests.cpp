// Codex's trust records as read from config.toml's text, line by line.
#include "Vidav/CodexTrust/CodexHookTrustDetector.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

using CodexHookTrustDetector::hookStates;
using States = std::map<std::string, CodexHookStateEntry>;

constexpr const char* kStateKey = "/x/.codex/hooks.json:pre_tool_use:0:0";

CodexHookStateEntry stateEntry(std::optional<std::string> hash, std::optional<bool> enabled) {
    return {std::move(hash), enabled};
}

struct StatesCase {
    const char* name;
    std::string toml;
    bool featureOff;
    States states;
};

TEST(CodexHookTrustStatesTest, ReadsTheRecordsInEveryShapeAndStepsOverWhatHidesLines) {
    const std::string key = kStateKey;
    const std::string header = "[hooks.state.\"" + key + "\"]\n";
    const std::vector<StatesCase> cases = {
        {"a table per key",
         header + "trusted_hash = \"sha256:ab\"\nenabled = false\n",
         false,
         {{key, stateEntry("sha256:ab", false)}}},
        {"top-level dotted keys",
         "hooks.state.\"" + key + "\".trusted_hash = \"sha256:ab\"\nhooks.state.\"" + key +
             "\".enabled = false\n",
         false,
         {{key, stateEntry("sha256:ab", false)}}},
        {"one inline table",
         "[hooks.state]\n\"" + key + "\" = { trusted_hash = \"sha256:ab\", enabled = false }\n",
         false,
         {{key, stateEntry("sha256:ab", false)}}},
        {"an empty inline table still stores the key",
         "[hooks.state]\n'" + key + "' = {}\n",
         false,
         {{key, stateEntry(std::nullopt, std::nullopt)}}},
        {"a key holding dots, colons and a hash sign",
         "[hooks.state.\"/a.b/#c/hooks.json:stop:1:2\"] # note\ntrusted_hash = \"sha256:#x\" # note\n",
         false,
         {{"/a.b/#c/hooks.json:stop:1:2", stateEntry("sha256:#x", std::nullopt)}}},
        {"enabled as a string, a numeric hash and a fifth segment are ignored",
         header + "enabled = \"false\"\ntrusted_hash = 12\nextra.trusted_hash = \"sha256:no\"\n",
         false,
         {}},
        {"later lines merge into and override the entry",
         header + "trusted_hash = \"sha256:old\"\n[hooks.state]\n\"" + key +
             "\" = { trusted_hash = \"sha256:new\" }\n",
         false,
         {{key, stateEntry("sha256:new", std::nullopt)}}},
        {"escapes of a basic string and the backslashes of a literal one",
         header + "trusted_hash = \"a\\\"b\\nc\\\\\"\n[hooks.state.'/y:stop:0:0']\ntrusted_hash = 'a\\nb'\n",
         false,
         {{key, stateEntry("a\"b\nc\\", std::nullopt)}, {"/y:stop:0:0", stateEntry("a\\nb", std::nullopt)}}},
        {"the hooks switch off in its table", "[features]\nhooks = false\n", true, {}},
        {"the hooks switch on", "[features]\nhooks = true\n", false, {}},
        {"a later true does not clear a false",
         "features.hooks = false\n[features]\nhooks = true\n",
         true,
         {}},
        {"a multi-line basic string hides lines up to its end",
         "notes = \"\"\"\n" + header + "trusted_hash = \"sha256:hidden\"\nend \"\"\" " + header +
             "\ntrusted_hash = \"sha256:seen\"\n",
         false,
         {}},
        {"a multi-line literal string hides the closing line's keys too",
         header + "notes = '''\nenabled = false\n''' enabled = false\ntrusted_hash = \"sha256:seen\"\n",
         false,
         {{key, stateEntry("sha256:seen", std::nullopt)}}},
        {"a multi-line array hides lines until its brackets balance, quoted brackets aside",
         header + "list = [\n  \"]\",\n  enabled = false,\n]\ntrusted_hash = \"sha256:seen\"\n",
         false,
         {{key, stateEntry("sha256:seen", std::nullopt)}}},
        {"an array of tables takes no records",
         "[[hooks.state]]\n\"" + key + "\" = { trusted_hash = \"sha256:no\" }\n",
         false,
         {}},
        {"an unreadable header ends the table before it",
         header + "trusted_hash = \"sha256:ab\"\n[ . ]\nenabled = false\n",
         false,
         {{key, stateEntry("sha256:ab", std::nullopt)}}},
        {"malformed key lines are skipped",
         header +
             "trusted_hash \"sha256:no\"\n\"open = \"sha256:no\"\n.enabled = false\nenabled..x = false\n",
         false,
         {}},
        {"CRLF line ends",
         header.substr(0, header.size() - 1) + "\r\ntrusted_hash = \"sha256:ab\"\r\n",
         false,
         {{key, stateEntry("sha256:ab", std::nullopt)}}},
        {"no trust table at all", "model = \"o3\"\n[mcp_servers.x]\ncommand = \"y\"\n", false, {}},
    };
    for (const StatesCase& test : cases) {
        const auto result = hookStates(test.toml);
        EXPECT_EQ(result.featureOff, test.featureOff) << test.name;
        EXPECT_EQ(result.states, test.states) << test.name;
    }
}

TEST(CodexHookTrustStatesTest, SplitsKeysAndParsesValues) {
    using CodexHookTrustDetector::parseValue;
    using CodexHookTrustDetector::splitDottedKey;
    using Segments = std::vector<std::string>;
    EXPECT_EQ(splitDottedKey(" a . \"b.c:d\" .'e\\f' "), (Segments{"a", "b.c:d", "e\\f"}));
    EXPECT_EQ(splitDottedKey("\"\""), Segments{""});
    for (const char* malformed : {"", "a.", ".a", "a..b", "\"open", "a . . b"})
        EXPECT_EQ(splitDottedKey(malformed), std::nullopt) << malformed;

    using Kind = CodexHookTrustDetector::TOMLValue::Kind;
    EXPECT_EQ(parseValue(" true ").kind, Kind::boolean);
    EXPECT_EQ(parseValue("True").kind, Kind::other);
    EXPECT_EQ(parseValue("12").kind, Kind::other);
    const auto table = parseValue("{ a = \"x,}\", b.c = true, d = { e = 1 }, a = 'y', }");
    ASSERT_EQ(table.kind, Kind::inlineTable);
    EXPECT_EQ(table.table.size(), 2U); // "b.c" has two segments and is dropped
    EXPECT_EQ(table.table.at("a").text, "y");
    EXPECT_EQ(table.table.at("d").kind, Kind::inlineTable);
}

TEST(CodexHookTrustStatesTest, ListedEventNamesMapToTheirLabels) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"sessionStart", "session_start"},
        {"userPromptSubmit", "user_prompt_submit"},
        {"PreToolUse", "pre_tool_use"},
        {"notification", std::nullopt},
        {"", std::nullopt},
        {"stop", "stop"},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(CodexHookTrustDetector::eventLabelForListedEventName(name), label) << name;
}

} // namespace
} // namespace vidav
