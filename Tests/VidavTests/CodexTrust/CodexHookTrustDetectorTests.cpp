// Our Codex handlers in hooks.json as the installer writes it, their trust read from config.toml, and the
// detection corrected by Codex's own hook list.
#include "Vidav/CodexTrust/CodexHookTrustDetector.h"

#include "../Installer/InstallerHome.h"
#include "CodexHookListEntries.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using CodexHookTrustDetector::detect;
using Kind = CodexHookTrustState::Kind;

class CodexHookTrustDetectorTest : public testing::InstallerHome {
protected:
    /// Switches Codex on through the installer and gives the hooks.json it wrote.
    JSONValue installCodexHooks() {
        disableEverything();
        makeFolder(".codex");
        EXPECT_TRUE(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()));
        return parseJSON(testing::readFile(path(".codex/hooks.json"))).value_or(JSONValue());
    }
    std::string codexHome() const { return path(".codex").string(); }
    std::string hooksPath() const { return codexHome() + "/hooks.json"; }
    /// The first handler the installer wrote under `event`.
    static JSONValue ourHandler(const JSONValue& hooks, const std::string& event) {
        return hooks["hooks"][event][0]["hooks"][0];
    }
    static JSONValue group(std::vector<JSONValue> handlers) {
        JSONValue value = JSONValue::object();
        value["hooks"] = JSONValue::array();
        for (JSONValue& handler : handlers)
            value["hooks"].push_back(std::move(handler));
        return value;
    }
    /// config.toml records trusting every one of our handlers in `hooks`.
    std::string recordsTrusting(const std::string& hooks) const {
        std::string records;
        const auto positions = CodexHookTrustDetector::positions(hooks, hooksPath());
        for (const CodexHookPosition& position : positions.value_or(std::vector<CodexHookPosition>{}))
            records += "[hooks.state.\"" + position.key + "\"]\ntrusted_hash = \"sha256:1\"\n";
        return records;
    }
    static JSONValue foreignHandler() {
        JSONValue handler = JSONValue::object();
        handler["type"] = "command";
        handler["command"] = "echo foreign";
        return handler;
    }
};

using PositionSummary = std::vector<std::string>;

PositionSummary keysOf(const std::vector<CodexHookPosition>& positions) {
    PositionSummary keys;
    for (const CodexHookPosition& position : positions)
        keys.push_back(position.key);
    return keys;
}

TEST_F(CodexHookTrustDetectorTest, FindsEveryHandlerTheInstallerWroteKeyedByItsPlace) {
    const JSONValue hooks = installCodexHooks();
    const auto positions = CodexHookTrustDetector::positions(compactJSON(hooks), hooksPath());
    ASSERT_TRUE(positions.has_value());
    std::size_t written = 0;
    for (const auto& [event, groups] : hooks["hooks"].items())
        written += CodexHookTrustDetector::eventLabels().contains(event) ? groups.size() : 0;
    ASSERT_GT(written, 0U);
    EXPECT_EQ(positions->size(), written);
    const auto preToolUse =
        std::ranges::find(*positions, std::string("PreToolUse"), &CodexHookPosition::event);
    ASSERT_NE(preToolUse, positions->end());
    EXPECT_EQ(*preToolUse,
              (CodexHookPosition{"PreToolUse", "pre_tool_use", 0, 0, hooksPath() + ":pre_tool_use:0:0"}));
    EXPECT_TRUE(std::ranges::is_sorted(keysOf(*positions)));
    // The text the installer wrote is the text we look for, quoting included.
    EXPECT_EQ(ourHandler(hooks, "PreToolUse")["command"], CodexHookTrustDetector::ourHookCommand());
}

TEST_F(CodexHookTrustDetectorTest, OnlyHandlersRunningExactlyOurCommandAreOursAndEveryElementCounts) {
    const JSONValue installed = installCodexHooks();
    const JSONValue ours = ourHandler(installed, "PreToolUse");
    const std::string key = hooksPath() + ":pre_tool_use:";
    auto withCommand = [&](const std::string& command) {
        JSONValue handler = ours;
        handler["command"] = command;
        return handler;
    };
    auto oneEvent = [](const std::string& event, std::vector<JSONValue> groups) {
        JSONValue hooks = JSONValue::object();
        hooks["hooks"][event] = JSONValue::array();
        for (JSONValue& entry : groups)
            hooks["hooks"][event].push_back(std::move(entry));
        return compactJSON(hooks);
    };
    JSONValue prompt = ours;
    prompt["type"] = "prompt";
    JSONValue untyped = ours;
    untyped.erase("type");
    std::vector<JSONValue> elevenGroups(11, group({foreignHandler()}));
    elevenGroups[2] = group({ours});
    elevenGroups[10] = group({ours});

    struct PositionsCase {
        const char* name;
        std::string json;
        std::optional<PositionSummary> keys;
    };
    const std::string command = CodexHookTrustDetector::ourHookCommand();
    const std::vector<PositionsCase> cases = {
        {"a foreign handler before ours in the group",
         oneEvent("PreToolUse", {group({foreignHandler(), ours})}), PositionSummary{key + "0:1"}},
        {"a foreign group before ours", oneEvent("PreToolUse", {group({foreignHandler()}), group({ours})}),
         PositionSummary{key + "1:0"}},
        {"group 10 sorts before group 2", oneEvent("PreToolUse", elevenGroups),
         PositionSummary{key + "10:0", key + "2:0"}},
        {"blanks and a line break around the command",
         oneEvent("PreToolUse", {group({withCommand("  " + command + "\n")})}), PositionSummary{key + "0:0"}},
        {"no type counts as a command", oneEvent("PreToolUse", {group({untyped})}),
         PositionSummary{key + "0:0"}},
        {"an argument appended",
         oneEvent("PreToolUse", {group({withCommand(command + " --event PreToolUse")})}), PositionSummary{}},
        {"a prompt handler", oneEvent("SessionStart", {group({prompt})}), PositionSummary{}},
        {"an event without trust", oneEvent("Notification", {group({ours})}), PositionSummary{}},
        {"groups and handlers that are not objects still count",
         "{\"hooks\":{\"Stop\":[7,{\"hooks\":[null," + compactJSON(ours) + "]}]}}",
         PositionSummary{hooksPath() + ":stop:1:1"}},
        {"no hooks member", "{\"other\":{}}", PositionSummary{}},
        {"hooks not an object", "{\"hooks\":[]}", PositionSummary{}},
        {"a top-level array", "[]", std::nullopt},
        {"not JSON", "{\"hooks\":", std::nullopt},
    };
    for (const PositionsCase& test : cases) {
        const auto positions = CodexHookTrustDetector::positions(test.json, hooksPath());
        ASSERT_EQ(positions.has_value(), test.keys.has_value()) << test.name;
        if (positions) {
            EXPECT_EQ(keysOf(*positions), *test.keys) << test.name;
        }
    }
}

TEST_F(CodexHookTrustDetectorTest, ABridgePathWithASpaceMatchesOnlyQuoted) {
    const fs::path spaced = home.path() / "my home";
    fs::create_directories(spaced / ".codex");
    ::setenv("HOME", spaced.c_str(), 1);
    VidavHome::setCurrent(VidavHome(spaced.string()));
    disableEverything();
    ASSERT_TRUE(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()));
    const std::string text = testing::readFile(spaced / ".codex/hooks.json");
    const std::string command = CodexHookTrustDetector::ourHookCommand();
    ASSERT_EQ(command.front(), '\'');
    ASSERT_NE(text.find(compactJSON(JSONValue(command))), std::string::npos);
    EXPECT_FALSE(CodexHookTrustDetector::positions(text, "/h")->empty());

    std::string unquoted = text;
    const std::string quotedJSON = compactJSON(JSONValue(command));
    const std::string bareJSON = compactJSON(JSONValue(ConfigInstaller::bridgePath() + " --source codex"));
    for (std::size_t at = unquoted.find(quotedJSON); at != std::string::npos; at = unquoted.find(quotedJSON))
        unquoted.replace(at, quotedJSON.size(), bareJSON);
    EXPECT_TRUE(CodexHookTrustDetector::positions(unquoted, "/h")->empty());
}

TEST_F(CodexHookTrustDetectorTest, DetectsEachStateFromTheTwoFiles) {
    const std::string hooks = compactJSON(installCodexHooks());
    const auto positions = *CodexHookTrustDetector::positions(hooks, hooksPath());
    ASSERT_GE(positions.size(), 3U);
    const PositionSummary allKeys = keysOf(positions);
    auto recordsFor = [](const PositionSummary& keys, const std::string& extra = {}) {
        std::string toml = "[features]\nhooks = true\n";
        for (const std::string& key : keys)
            toml += "[hooks.state.\"" + key + "\"]\ntrusted_hash = \"sha256:1\"\n";
        return toml + extra;
    };
    const PositionSummary allButFirst(allKeys.begin() + 1, allKeys.end());
    const std::string first = allKeys.front();

    struct DetectCase {
        const char* name;
        std::optional<std::string> hooksJSON;
        std::optional<std::string> configTOML;
        CodexHookTrustState state;
        PositionSummary pending;
        bool keepsPositions;
    };
    const auto count = static_cast<int>(allKeys.size());
    const auto notInstalled = CodexHookTrustState::of(Kind::notInstalled);
    const auto unknown = CodexHookTrustState::of(Kind::unknown);
    const auto trusted = CodexHookTrustState::of(Kind::trusted);
    const std::string firstTable = "[hooks.state.\"" + first + "\"]\n";
    const std::string blankHash = recordsFor(allButFirst, firstTable + "trusted_hash = \"  \"\n");
    const std::string anyHash = recordsFor(allButFirst, firstTable + "trusted_hash = \"whatever\"\n");
    const std::string firstOff = firstTable + "enabled = false\n";
    const std::string featureOff = "features.hooks = false\n" + recordsFor(allKeys);
    const std::vector<DetectCase> cases = {
        {"no hooks.json", std::nullopt, recordsFor(allKeys), notInstalled, {}, false},
        {"hooks.json not an object", "[]", std::nullopt, unknown, {}, false},
        {"hooks.json not JSON", "{", std::nullopt, unknown, {}, false},
        {"none of ours", "{\"hooks\":{}}", std::nullopt, notInstalled, {}, false},
        {"no config.toml", hooks, std::nullopt, CodexHookTrustState::needsTrust(count), allKeys, true},
        {"every key trusted", hooks, recordsFor(allKeys), trusted, {}, true},
        {"one key missing",
         hooks,
         recordsFor(allButFirst),
         CodexHookTrustState::needsTrust(1),
         {first},
         true},
        {"a blank hash is pending", hooks, blankHash, CodexHookTrustState::needsTrust(1), {first}, true},
        {"any present hash counts as trusted", hooks, anyHash, trusted, {}, true},
        {"one turned off among untrusted ones",
         hooks,
         firstOff,
         CodexHookTrustState::of(Kind::turnedOffInCodex),
         {},
         true},
        {"the hooks feature off wins over every record",
         hooks,
         featureOff,
         CodexHookTrustState::of(Kind::featureOff),
         {},
         true},
    };
    for (const DetectCase& test : cases) {
        const auto detection = detect(codexHome(), test.hooksJSON, test.configTOML, true);
        EXPECT_EQ(detection.state, test.state) << test.name;
        EXPECT_EQ(detection.pendingKeys, test.pending) << test.name;
        EXPECT_EQ(detection.positions, test.keepsPositions ? positions : std::vector<CodexHookPosition>{})
            << test.name;
        EXPECT_EQ(detection.hooksJSONPath, hooksPath()) << test.name;
        EXPECT_TRUE(detection.appInstalled) << test.name;
        EXPECT_FALSE(detection.verifiedByCodex) << test.name;
    }
}

TEST_F(CodexHookTrustDetectorTest, ReadsOnlySmallRegularFilesWithoutBlocking) {
    installCodexHooks();
    const std::string hooks = testing::readFile(path(".codex/hooks.json"));
    const auto count = static_cast<int>(CodexHookTrustDetector::positions(hooks, hooksPath())->size());
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::needsTrust(count));

    // A config.toml past 1 MiB, a FIFO or a folder counts as absent: nothing trusted.
    const std::string trusting = recordsTrusting(hooks);
    write(".codex/config.toml", trusting);
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::of(Kind::trusted));
    write(".codex/config.toml",
          trusting + "# " + std::string(CodexHookTrustDetector::kMaxTrustFileBytes, 'x'));
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::needsTrust(count));
    fs::remove(path(".codex/config.toml"));
    ASSERT_EQ(::mkfifo(path(".codex/config.toml").c_str(), 0600), 0);
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::needsTrust(count));
    fs::remove(path(".codex/config.toml"));

    // A hooks.json past 1 MiB, not UTF-8, a FIFO or a folder cannot be read.
    const fs::path hooksFile = path(".codex/hooks.json");
    write(".codex/hooks.json", hooks + std::string(CodexHookTrustDetector::kMaxTrustFileBytes, ' '));
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::of(Kind::unknown));
    write(".codex/hooks.json", hooks + "\xff");
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::of(Kind::unknown));
    fs::remove(hooksFile);
    ASSERT_EQ(::mkfifo(hooksFile.c_str(), 0600), 0);
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::of(Kind::unknown));
    fs::remove(hooksFile);
    fs::create_directory(hooksFile);
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::of(Kind::unknown));
}

// config-after-trust-all.toml is what Codex 0.177.3's terminal wrote when "Trust all and continue" was chosen
// over the eleven handlers of our hooks.json, its home folder written "@HOME@"; the "before" text is the
// config.toml it started from.
TEST_F(CodexHookTrustDetectorTest, ReadsTheTrustCodexsTerminalRecorded) {
    const JSONValue hooks = installCodexHooks();
    std::string written =
        testing::readFile(fs::path(testing::paths::ownFixtures) / "codex/config-after-trust-all.toml");
    for (std::size_t at = written.find("@HOME@"); at != std::string::npos; at = written.find("@HOME@", at))
        written.replace(at, 6, home.path().string());
    const std::string before = written.substr(0, written.find("\n[tui]"));
    ASSERT_NE(before, written);

    write(".codex/config.toml", before);
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::needsTrust(11));
    write(".codex/config.toml", written);
    const auto trusted = detect(codexHome(), false);
    EXPECT_EQ(trusted.state, CodexHookTrustState::of(Kind::trusted));
    EXPECT_EQ(trusted.positions.size(), 11U);

    // A handler that moves gets another key: only that one waits again.
    JSONValue moved = hooks;
    JSONValue& groups = moved["hooks"]["PreToolUse"];
    groups.insert(groups.begin(), group({foreignHandler()}));
    write(".codex/hooks.json", compactJSON(moved));
    EXPECT_EQ(detect(codexHome(), false).state, CodexHookTrustState::needsTrust(1));
}

TEST_F(CodexHookTrustDetectorTest, RecordsKeyedOnTheResolvedPathTrustTheLinkedHome) {
    installCodexHooks();
    const fs::path link = home.path() / "codex-link";
    fs::create_directory_symlink(path(".codex"), link);
    const std::string hooks = testing::readFile(path(".codex/hooks.json"));
    write(".codex/config.toml", recordsTrusting(hooks));

    const auto detection = detect(link.string(), false);
    EXPECT_EQ(detection.state, CodexHookTrustState::of(Kind::trusted));
    ASSERT_FALSE(detection.positions.empty());
    EXPECT_TRUE(detection.positions.front().key.starts_with(link.string() + "/hooks.json:"));
}

// --- Codex's list

AnyCodableLike listedEntry(const std::string& key, const std::string& status, const std::string& command,
                           const std::string& sourcePath, const std::string& eventName = "preToolUse") {
    return testing::hookListEntry(key, eventName, command, sourcePath, status, true, "sha256:" + key);
}

AnyCodableLike withMember(AnyCodableLike entry, const std::string& name, AnyCodableLike value) {
    (*entry.asObject())[name] = std::move(value);
    return entry;
}

using testing::hookListReply;

TEST(CodexHookTrustListTest, ReadsOneEntryPerKeyAndTheUserEntryKeepsTheFirstPlace) {
    const auto other =
        withMember(listedEntry("k1", "trusted", "a", "/p"), "source", AnyCodableLike::string("project"));
    const auto user = listedEntry("k1", "untrusted", "b", "/p");
    const auto second = listedEntry("k2", "trusted", "c", "/p");
    auto missingHash = listedEntry("k3", "trusted", "d", "/p");
    missingHash.asObject()->erase("currentHash");
    auto bare = AnyCodableLike::object({
        {"key", AnyCodableLike::string("k4")},
        {"eventName", AnyCodableLike::string("stop")},
        {"sourcePath", AnyCodableLike::string("/p")},
        {"currentHash", AnyCodableLike::string("")},
        {"trustStatus", AnyCodableLike::string("untrusted")},
    });
    const auto reply = hookListReply(
        {other, second, user, missingHash, listedEntry("", "trusted", "e", "/p"), AnyCodableLike::string("x"),
         bare,
         withMember(listedEntry("k2", "modified", "f", "/p"), "source", AnyCodableLike::string("user"))});
    const auto listed = CodexHookTrustDetector::listedHooks(reply);
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0].key, "k1");
    EXPECT_EQ(listed[0].command, "b");
    EXPECT_EQ(listed[0].source, "user");
    EXPECT_EQ(listed[1].command, "c"); // the first "user" entry of a key stays
    EXPECT_EQ(listed[2],
              (CodexListedHook{"k4", "stop", "", std::nullopt, "", "/p", true, false, "", "untrusted"}));

    for (const auto& odd : {AnyCodableLike::null(), AnyCodableLike::object({}),
                            AnyCodableLike::object({{"data", AnyCodableLike::string("x")}})})
        EXPECT_TRUE(CodexHookTrustDetector::listedHooks(odd).empty());
}

TEST_F(CodexHookTrustDetectorTest, OurListedHooksAreOursByPathCommandEventAndPlace) {
    installCodexHooks();
    const auto detection = detect(codexHome(), false);
    ASSERT_FALSE(detection.positions.empty());
    const std::string command = CodexHookTrustDetector::ourHookCommand();
    const std::string key = hooksPath() + ":pre_tool_use:0:0";
    const fs::path link = home.path() / "linked.json";
    fs::create_symlink(hooksPath(), link);
    const std::string linkedKey = link.string() + ":pre_tool_use:0:0";

    struct OursCase {
        const char* name;
        AnyCodableLike entry;
        bool ours;
    };
    const auto plain = listedEntry(key, "untrusted", command, hooksPath());
    const std::vector<OursCase> cases = {
        {"ours", plain, true},
        {"blanks around the command", listedEntry(key, "untrusted", " " + command + "\n", hooksPath()), true},
        {"a source path linking to our hooks.json",
         listedEntry(linkedKey, "untrusted", command, link.string()), true},
        {"an upper camel case event name", listedEntry(key, "untrusted", command, hooksPath(), "PreToolUse"),
         true},
        {"another command", listedEntry(key, "untrusted", "echo foreign", hooksPath()), false},
        {"managed", withMember(plain, "isManaged", AnyCodableLike::boolean(true)), false},
        {"another source", withMember(plain, "source", AnyCodableLike::string("project")), false},
        {"a prompt handler", withMember(plain, "handlerType", AnyCodableLike::string("prompt")), false},
        {"an event without trust", listedEntry(key, "untrusted", command, hooksPath(), "notification"),
         false},
        {"an event that is not the key's", listedEntry(key, "untrusted", command, hooksPath(), "stop"),
         false},
        {"a handler index no position has",
         listedEntry(hooksPath() + ":pre_tool_use:0:5", "untrusted", command, hooksPath()), false},
        {"another hooks.json",
         listedEntry("/elsewhere/hooks.json:pre_tool_use:0:0", "untrusted", command, "/elsewhere/hooks.json"),
         false},
        {"a key not on its source path", listedEntry(key, "untrusted", command, link.string()), false},
    };
    for (const OursCase& test : cases) {
        const auto listed = CodexHookTrustDetector::listedHooks(hookListReply({test.entry}));
        ASSERT_EQ(listed.size(), 1U) << test.name;
        EXPECT_EQ(CodexHookTrustDetector::ourListedHooks(listed, detection).size(), test.ours ? 1U : 0U)
            << test.name;
    }
}

TEST_F(CodexHookTrustDetectorTest, RefiningWithCodexsListCountsUntrustedAndModifiedHooks) {
    const std::string hooks = compactJSON(installCodexHooks());
    const auto positions = *CodexHookTrustDetector::positions(hooks, hooksPath());
    ASSERT_GE(positions.size(), 2U);
    const auto trusted = detect(codexHome(), hooks, recordsTrusting(hooks), false);
    ASSERT_EQ(trusted.state, CodexHookTrustState::of(Kind::trusted));
    const auto untrusted = detect(codexHome(), hooks, std::nullopt, false);
    const std::string command = CodexHookTrustDetector::ourHookCommand();
    const std::string a = positions[0].key;
    const std::string b = positions[1].key;
    auto entry = [&](const CodexHookPosition& position, const std::string& status) {
        return listedEntry(position.key, status, command, hooksPath(),
                           testing::listedEventName(position.event));
    };
    auto listed = [](std::vector<AnyCodableLike> entries) {
        return CodexHookTrustDetector::listedHooks(hookListReply(std::move(entries)));
    };
    auto withState = [](CodexHookTrustDetection detection, CodexHookTrustState state,
                        std::vector<std::string> pending) {
        detection.state = state;
        detection.pendingKeys = std::move(pending);
        detection.verifiedByCodex = true;
        return detection;
    };
    const auto unknown = detect(codexHome(), std::string("[]"), std::nullopt, false);
    const auto featureOff = detect(codexHome(), hooks, std::string("features.hooks = false\n"), false);

    struct RefineCase {
        const char* name;
        CodexHookTrustDetection detection;
        std::vector<CodexListedHook> list;
        CodexHookTrustDetection expected;
    };
    const std::vector<RefineCase> cases = {
        {"one of ours modified", trusted,
         listed({entry(positions[0], "trusted"), entry(positions[1], "modified")}),
         withState(trusted, CodexHookTrustState::changed(1), {b})},
        {"untrusted first, then modified", trusted,
         listed({entry(positions[0], "modified"), entry(positions[1], "untrusted")}),
         withState(trusted, CodexHookTrustState::needsTrust(2), {b, a})},
        {"all trusted by Codex", untrusted, listed({entry(positions[0], "trusted")}),
         withState(untrusted, CodexHookTrustState::of(Kind::trusted), {})},
        {"switched off in Codex", untrusted,
         listed({withMember(entry(positions[0], "untrusted"), "enabled", AnyCodableLike::boolean(false)),
                 entry(positions[1], "untrusted")}),
         withState(untrusted, CodexHookTrustState::of(Kind::turnedOffInCodex), {})},
        {"another word counts as neither", untrusted, listed({entry(positions[0], "pending")}),
         withState(untrusted, CodexHookTrustState::of(Kind::trusted), {})},
        {"none of ours listed", untrusted, listed({listedEntry(a, "trusted", "echo foreign", hooksPath())}),
         untrusted},
        {"unknown stays", unknown, listed({entry(positions[0], "untrusted")}), unknown},
        {"feature off stays", featureOff, listed({entry(positions[0], "untrusted")}), featureOff},
    };
    for (const RefineCase& test : cases)
        EXPECT_EQ(CodexHookTrustDetector::refine(test.detection, test.list), test.expected) << test.name;
}

} // namespace
} // namespace vidav
