#include "Vidav/Installer/ExternalHooks.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/KimiHooks.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class ExternalHooksTests : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    }
    void TearDown() override {
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
    }

    std::string homePath() const { return VidavHome::current().standardizedPath; }
    static CLIConfig row(std::string_view source) { return *ConfigInstaller::builtInCLI(source); }
    static fs::path file(const CLIConfig& cli) { return cli.fullPath(); }
    void makeFolder(const fs::path& folder) const { fs::create_directories(folder); }
    static JSONValue parsed(const fs::path& path) { return JSONValue::parse(readFile(path)); }
    static JSONValue hooksOf(const CLIConfig& cli) { return parsed(file(cli))[cli.configKey]; }
    static timespec mtime(const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mtim;
    }
    std::string bridge() const { return homePath() + "/.vidav/vidav-bridge"; }

    testing::ScopedVariable codexHome{"CODEX_HOME"};
    testing::TemporaryDirectory home{"vidav-external-hooks"};
};

std::string replaced(std::string text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One row per dialect: the folder that makes the agent present, and our element for its first event with C
// the plain command, CE the command with the event and @T the event's time-out.
struct DialectCase {
    std::string source;
    std::string presence;
    std::string element;
};

TEST_F(ExternalHooksTests, EveryDialectGetsItsOwnElementAndThePlainJSONParsesInNode) {
    const std::vector<DialectCase> cases = {
        {"droid", ".factory", R"({"matcher":"*","hooks":[{"type":"command","command":"C","timeout":@T}]})"},
        {"codex", ".codex", R"({"hooks":[{"type":"command","command":"C","timeout":@T}]})"},
        {"gemini", ".gemini", R"({"hooks":[{"type":"command","command":"CE","timeout":@T}]})"},
        {"traecli-next", ".trae/cli", R"({"hooks":[{"type":"command","command":"CE","timeout":@T}]})"},
        {"cursor", ".cursor", R"({"command":"CE"})"},
        {"trae", ".trae",
         R"({"matcher":"*","loop_limit":5,"hooks":[{"type":"command","command":"CE","timeout":@T}]})"},
        {"traecn", ".trae-cn",
         R"({"matcher":"*","loop_limit":5,"hooks":[{"type":"command","command":"CE","timeout":@T}]})"},
        {"copilot", ".copilot", R"({"type":"command","bash":"CE","timeoutSec":@T})"},
        {"kiro", ".kiro", R"({"command":"C","matcher":"*","timeout_ms":@T000})"},
        {"google-antigravity", ".gemini/antigravity-cli",
         R"({"matcher":"*","hooks":[{"type":"command","command":"CE","timeout":@T}]})"},
    };
    ::setenv("CODEX_HOME", (homePath() + "/.codex").c_str(), 1);
    std::vector<fs::path> written;
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(c.source);
        const CLIConfig cli = row(c.source);
        makeFolder(home.path() / c.presence);
        ASSERT_TRUE(ConfigInstaller::installExternalHooks(cli));
        const auto& [event, timeout] = cli.events.front();
        const std::string source = c.source == "traecli-next" ? "traecli" : c.source;
        std::string expected =
            replaced(c.element, "CE", bridge() + " --source " + source + " --event " + event);
        expected = replaced(expected, "\"C\"", "\"" + bridge() + " --source " + source + "\"");
        expected = replaced(expected, "@T", std::to_string(timeout));
        const JSONValue hooks = hooksOf(cli);
        ASSERT_TRUE(hooks.contains(event));
        EXPECT_EQ(hooks[event], JSONValue::array({JSONValue::parse(expected)}));
        EXPECT_EQ(hooks.size(), cli.events.size());
        if (c.source == "trae" || c.source == "traecn" || c.source == "copilot") {
            EXPECT_EQ(parsed(file(cli))["version"], 1);
        }
        written.push_back(file(cli));
    }

    // Antigravity's groups sit under its own key, and only the tool events match everything.
    const JSONValue antigravity = parsed(file(row("google-antigravity")))["vidav"];
    for (auto it = antigravity.begin(); it != antigravity.end(); ++it)
        EXPECT_EQ(it.value()[0].contains("matcher"), it.key() == "PreToolUse" || it.key() == "PostToolUse")
            << it.key();

    const auto script = home.path() / "parse.js";
    std::ofstream(script)
        << "for (const f of process.argv.slice(2)) JSON.parse(require('fs').readFileSync(f, "
           "'utf8'));\n";
    std::string command = "node " + script.string();
    for (const fs::path& path : written)
        command += " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ExternalHooksTests, KiroStartsFromItsStarterTextWithHooksAfterTheDescription) {
    makeFolder(home.path() / ".kiro");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(row("kiro")));
    const std::string text = readFile(home.path() / ".kiro/agents/vidav.json");
    EXPECT_TRUE(
        text.starts_with("{\n  \"name\": \"vidav\",\n  \"description\": \"Auto-generated by Quillmere "
                         "\xE2\x80\x94 relays Kiro hook events to its panel at the top of the screen. "
                         "Launch with "
                         "`kiro --agent vidav`.\""))
        << text;
    const JSONValue root = JSONValue::parse(text);
    std::vector<std::string> keys;
    for (auto it = root.begin(); it != root.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "hooks"}));
}

TEST_F(ExternalHooksTests, AnAbsentAgentGetsNothingAndSucceeds) {
    for (const char* source : {"cursor", "copilot", "kiro", "google-antigravity", "trae"}) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(ConfigInstaller::installExternalHooks(row(source)));
    }
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(ExternalHooksTests, CopilotsHooksFolderIsCreatedWhenOnlyItsHomeExists) {
    makeFolder(home.path() / ".copilot");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(row("copilot")));
    EXPECT_TRUE(readFile(file(row("copilot"))).starts_with("{\n  \"version\": 1,"));
}

TEST_F(ExternalHooksTests, TheUsersEntriesKeepTheirPlaceOursAreDeduplicatedAndReset) {
    const CLIConfig cursor = row("cursor");
    makeFolder(file(cursor).parent_path());
    const auto& [event, timeout] = cursor.events.front();
    const std::string ours = bridge() + " --source cursor --event " + event;
    writeFile(file(cursor), "{\n  // mine\n  \"hooks\": {\"" + event +
                                "\": [{\"command\": \"my-hook\"}, {\"command\": \"" + ours +
                                " --stale\"}, {\"command\": \"other\"}, {\"command\": \"" + ours +
                                "\"}]},\n  \"x\": 1\n}\n");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(cursor));
    const std::string text = readFile(file(cursor));
    EXPECT_NE(text.find("// mine"), std::string::npos);
    EXPECT_EQ(
        ConfigInstaller::parseJSONText(text)->at("hooks").at(event),
        JSONValue::parse(R"([{"command":"my-hook"},{"command":")" + ours + R"("},{"command":"other"}])"));

    // A time-out of ours the user edited goes back to the table's; a second run then writes nothing.
    const CLIConfig droid = row("droid");
    makeFolder(file(droid).parent_path());
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(droid));
    const std::string edited = replaced(
        readFile(file(droid)), "\"timeout\": " + std::to_string(droid.events[0].second), "\"timeout\": 1234");
    ASSERT_NE(edited.find("1234"), std::string::npos);
    writeFile(file(droid), edited);
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(droid));
    EXPECT_EQ(hooksOf(droid)[droid.events[0].first][0]["hooks"][0]["timeout"], droid.events[0].second);
    EXPECT_EQ(readFile(file(droid)).find("1234"), std::string::npos);

    const timespec before = mtime(file(droid));
    const std::string bytes = readFile(file(droid));
    ::timespec past{1, 0};
    const ::timespec times[2] = {past, past};
    ::utimensat(AT_FDCWD, file(droid).c_str(), times, 0);
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(droid));
    EXPECT_EQ(mtime(file(droid)).tv_sec, 1) << before.tv_sec;
    EXPECT_EQ(readFile(file(droid)), bytes);
}

TEST_F(ExternalHooksTests, TraeCLINextDropsOursUnderRetiredEventsOthersKeepThem) {
    for (const char* source : {"traecli-next", "gemini"}) {
        SCOPED_TRACE(source);
        const CLIConfig cli = row(source);
        makeFolder(file(cli).parent_path());
        writeFile(file(cli), R"({"hooks": {"Retired": [{"hooks": [{"type": "command", "command": ")" +
                                 bridge() + R"( --source x"}]}]}})");
        ASSERT_TRUE(ConfigInstaller::installExternalHooks(cli));
        EXPECT_EQ(hooksOf(cli).contains("Retired"), std::string_view(source) != "traecli-next");
    }
}

TEST_F(ExternalHooksTests, DroidLosesOurEntryUnderAnEventItDoesNotKnowAndKeepsTheUsers) {
    // Droid warns of every hook key it does not know at each run; "SubagentStart" is one of them.
    const CLIConfig droid = row("droid");
    for (const auto& [event, timeout] : droid.events)
        EXPECT_NE(event, "SubagentStart");
    makeFolder(file(droid).parent_path());
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(droid));
    JSONValue root = parsed(file(droid));
    const JSONValue ours = root["hooks"]["Stop"][0];
    root["hooks"]["SubagentStart"] = JSONValue::array({ours});
    root["hooks"]["Mine"] =
        JSONValue::array({ours, JSONValue::parse(R"({"hooks":[{"type":"command","command":"mine"}]})")});
    writeFile(file(droid), root.dump(2));
    EXPECT_FALSE(ConfigInstaller::isHooksInstalled(droid)) << "a stale entry of ours needs a repair";

    ASSERT_TRUE(ConfigInstaller::installExternalHooks(droid));
    EXPECT_FALSE(hooksOf(droid).contains("SubagentStart"));
    EXPECT_EQ(hooksOf(droid)["Mine"],
              JSONValue::parse(R"([{"hooks":[{"type":"command","command":"mine"}]}])"));
    EXPECT_EQ(hooksOf(droid)["Stop"][0], ours);
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(droid));

    // Another agent of the same dialect keeps entries of ours under names outside its table.
    const CLIConfig codebuddy = row("codebuddy");
    makeFolder(file(codebuddy).parent_path());
    writeFile(file(codebuddy), R"({"hooks": {"Retired": [)" + ours.dump() + "]}}");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(codebuddy));
    EXPECT_TRUE(hooksOf(codebuddy).contains("Retired"));
}

TEST_F(ExternalHooksTests, VersionIsAddedOnceAndAnExistingOneStays) {
    const CLIConfig trae = row("trae");
    makeFolder(file(trae).parent_path());
    writeFile(file(trae), "{\"hooks\": {}}");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(trae));
    EXPECT_EQ(parsed(file(trae))["version"], 1);
    writeFile(file(trae), "{\"version\": 2}");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(trae));
    EXPECT_EQ(parsed(file(trae))["version"], 2);
}

TEST_F(ExternalHooksTests, FilesAndValuesItMustNotTouchAreLeftAloneAndFail) {
    const CLIConfig cursor = row("cursor");
    makeFolder(file(cursor).parent_path());
    const std::string event = cursor.events.front().first;
    for (const std::string& bytes :
         {std::string("{\"hooks\": {},}"), std::string("[1]"), std::string("{\"a\": \"\xFF\"}"),
          "{\"hooks\": {\"" + event + "\": {\"command\": \"mine\"}}}",
          "{\"hooks\": {\"" + event + "\": [\"mine\"]}}"}) {
        SCOPED_TRACE(bytes);
        writeFile(file(cursor), bytes);
        EXPECT_FALSE(ConfigInstaller::installExternalHooks(cursor));
        EXPECT_EQ(readFile(file(cursor)), bytes);
    }
}

TEST_F(ExternalHooksTests, RowsWithoutAKeyOrWithAWriterOfTheirOwnWriteNothing) {
    // OpenClaw's row names the plugin's index.ts: a generic write would put {"": {}} into the code.
    CLIConfig openclaw = row("openclaw");
    makeFolder(file(openclaw).parent_path());
    writeFile(file(openclaw), "export default {};\n");
    EXPECT_FALSE(ConfigInstaller::installExternalHooks(openclaw));
    EXPECT_EQ(readFile(file(openclaw)), "export default {};\n");

    const CLIConfig zcode = row("zcode");
    makeFolder(file(zcode).parent_path());
    EXPECT_FALSE(ConfigInstaller::installExternalHooks(zcode));
    EXPECT_FALSE(fs::exists(file(zcode)));

    // A custom agent of format none with a JSON file gets an empty hooks member and no events.
    CLIConfig custom = row("cursor");
    custom.source = "mine";
    custom.format = HookFormat::none;
    custom.events.clear();
    custom.configPath = ".mine/hooks.json";
    makeFolder(home.path() / ".mine");
    writeFile(file(custom), "{\"a\": 1}\n");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(custom));
    EXPECT_EQ(parsed(file(custom)), JSONValue::parse(R"({"a":1,"hooks":{}})"));
}

TEST_F(ExternalHooksTests, KimiIsHandedToItsWriterOnlyWhenPresent) {
    EXPECT_TRUE(ConfigInstaller::installExternalHooks(row("kimi")));
    EXPECT_FALSE(fs::exists(home.path() / ".kimi"));
    makeFolder(home.path() / ".kimi");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(row("kimi")));
    EXPECT_TRUE(ConfigInstaller::isKimiHooksInstalled(row("kimi")));
}

// Removal.

TEST_F(ExternalHooksTests, RemovalTakesOnlyOursAndKeepsWhatWasWrittenBesideIt) {
    const CLIConfig kiro = row("kiro");
    makeFolder(home.path() / ".kiro");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(kiro));
    EXPECT_EQ(ConfigInstaller::uninstallHooks(kiro), std::nullopt);
    const JSONValue root = parsed(file(kiro));
    EXPECT_EQ(root["name"], "vidav");
    EXPECT_TRUE(root.contains("description"));
    EXPECT_FALSE(root.contains("hooks"));

    const CLIConfig gemini = row("gemini");
    makeFolder(file(gemini).parent_path());
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(gemini));
    const std::string event = gemini.events.front().first;
    JSONValue hooks = hooksOf(gemini);
    hooks[event][0]["hooks"].push_back(JSONValue::parse(R"({"type":"command","command":"mine"})"));
    writeFile(file(gemini), "{\n  // keep\n  \"theme\": 1,\n  \"hooks\": " + hooks.dump() + "\n}\n");
    EXPECT_EQ(ConfigInstaller::uninstallHooks(gemini), std::nullopt);
    const std::string text = readFile(file(gemini));
    EXPECT_TRUE(text.starts_with("{\n  // keep\n  \"theme\": 1,")) << text;
    EXPECT_EQ(ConfigInstaller::parseJSONText(text)->at("hooks"),
              JSONValue::parse(R"({")" + event + R"(":[{"hooks":[{"type":"command","command":"mine"}]}]})"));

    // A second run finds nothing of ours and writes nothing.
    ::timespec past{1, 0};
    const ::timespec times[2] = {past, past};
    ::utimensat(AT_FDCWD, file(gemini).c_str(), times, 0);
    EXPECT_EQ(ConfigInstaller::uninstallHooks(gemini), std::nullopt);
    EXPECT_EQ(mtime(file(gemini)).tv_sec, 1);
}

TEST_F(ExternalHooksTests, RemovalFailuresAreTheUsersSentences) {
    const CLIConfig cursor = row("cursor");
    const std::string path = file(cursor);
    makeFolder(file(cursor).parent_path());
    EXPECT_EQ(ConfigInstaller::uninstallHooks(cursor), std::nullopt); // no file

    writeFile(path, " \n\t");
    EXPECT_EQ(ConfigInstaller::uninstallHooks(cursor), std::nullopt);

    writeFile(path, "{\"hooks\": {},}");
    EXPECT_EQ(ConfigInstaller::uninstallHooks(cursor),
              (ConfigInstaller::UninstallFailure{
                  "Cursor",
                  path + " is not valid JSON, so Quillmere left it alone \xE2\x80\x94 its hook entries are "
                         "still there and now point at a file that has been removed. Fix the syntax and "
                         "uninstall again."}));
    EXPECT_EQ(readFile(path), "{\"hooks\": {},}");

    writeFile(path, "{\"a\": \"\xFF\"}");
    EXPECT_EQ(ConfigInstaller::uninstallHooks(cursor),
              (ConfigInstaller::UninstallFailure{
                  "Cursor", path + " could not be read, so Quillmere's hook entries are still in it."}));

    // A key held twice is refused by the editor: the entries stay and the user hears that we could not write.
    const std::string ours = bridge() + " --source cursor --event x";
    const std::string twice = "{\"hooks\": {}, \"hooks\": {\"x\": [{\"command\": \"" + ours + "\"}]}}";
    writeFile(path, twice);
    EXPECT_EQ(ConfigInstaller::uninstallHooks(cursor),
              (ConfigInstaller::UninstallFailure{"Cursor", "Quillmere could not write " + path +
                                                               ", so its hook entries are still there."}));
    EXPECT_EQ(readFile(path), twice);
}

TEST_F(ExternalHooksTests, KimiRemovalCleansBothHomesAndRestoresWhatWeCommentedOut) {
    const CLIConfig kimi = row("kimi");
    const std::string tables = ConfigInstaller::renderKimiHookTables(kimi);
    const std::string user = "model = \"k2\"\n";
    for (const char* folder : {".kimi", ".kimi-code"}) {
        makeFolder(home.path() / folder);
        writeFile(home.path() / folder / "config.toml",
                  user + std::string(ConfigInstaller::kimiLegacyHooksMarker) + "\n# hooks = []\n\n" + tables +
                      "\n");
    }
    EXPECT_EQ(ConfigInstaller::uninstallHooks(kimi), std::nullopt);
    for (const char* folder : {".kimi", ".kimi-code"})
        EXPECT_EQ(readFile(home.path() / folder / "config.toml"), user + "hooks = []\n") << folder;

    // Nothing of ours: not written, even though it ends in blank lines.
    writeFile(home.path() / ".kimi/config.toml", user + "\n\n");
    EXPECT_EQ(ConfigInstaller::uninstallHooks(kimi), std::nullopt);
    EXPECT_EQ(readFile(home.path() / ".kimi/config.toml"), user + "\n\n");

    // A file that cannot be read as text keeps what it holds, and the removal says so rather than succeed.
    const std::string unreadable = "model = \"\xff\"\n" + tables + "\n";
    writeFile(home.path() / ".kimi/config.toml", unreadable);
    const auto failure = ConfigInstaller::uninstallHooks(kimi);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->reason.find(".kimi/config.toml could not be read"), std::string::npos)
        << failure->reason;
    EXPECT_EQ(readFile(home.path() / ".kimi/config.toml"), unreadable);
}

} // namespace
} // namespace vidav
