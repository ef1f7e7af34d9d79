#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/KimiHooks.h"

#include "PythonCheck.h"
#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runPython;
using testing::TemporaryDirectory;
using testing::writeFile;

class KimiHooksTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    std::string homePath() const { return VidavHome::current().standardizedPath; }
    CLIConfig kimi() const { return *ConfigInstaller::builtInCLI("kimi"); }
    std::string configPath() const { return homePath() + "/.kimi-code/config.toml"; }
    std::string install(const std::string& before) {
        fs::create_directories(homePath() + "/.kimi-code");
        writeFile(configPath(), before);
        EXPECT_TRUE(ConfigInstaller::installKimiHooks(kimi()));
        return readFile(configPath());
    }
    std::string tables() const { return ConfigInstaller::renderKimiHookTables(kimi()); }

    TemporaryDirectory home{"vidav-kimi home"};
};

TEST_F(KimiHooksTests, TablesFollowTheUsersTextAfterOneEmptyLine) {
    fs::create_directories(homePath() + "/.kimi-code");
    EXPECT_TRUE(ConfigInstaller::installKimiHooks(kimi()));
    const std::string fresh = readFile(configPath());
    EXPECT_EQ(fresh, tables() + "\n");
    EXPECT_TRUE(fresh.starts_with("[[hooks]]\n"));

    const std::string mine = "[[hooks]]\nevent = \"Stop\"\ncommand = \"notify-send done\"\n";
    EXPECT_EQ(install(mine), mine + "\n" + tables() + "\n");
    // The user's blank lines stay, so that a removal gives the file back as it was.
    EXPECT_EQ(install("model = \"k2\"\n\n\n\n"), "model = \"k2\"\n\n\n\n\n" + tables() + "\n");
    // A second install takes the earlier tables out and writes them again.
    const std::string once = install(mine);
    EXPECT_EQ(install(once), once);
}

TEST_F(KimiHooksTests, TheCommandIsABasicStringAndABlankPathIsQuotedInside) {
    // The home of this fixture holds a blank.
    const std::string text = tables();
    const std::string expected = "command = \"'" + homePath() + "/.vidav/vidav-bridge' --source kimi\"";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("event = \"PreToolUse\"\ncommand = " + expected.substr(10) +
                        "\ntimeout = 5\nmatcher = \".*\""),
              std::string::npos);
    EXPECT_NE(text.find("event = \"Notification\"\ncommand = " + expected.substr(10) + "\ntimeout = 600\n\n"),
              std::string::npos);
}

TEST_F(KimiHooksTests, OnlyTopLevelScalarHooksAreCommentedAndOnlyThoseComeBack) {
    const std::string marker(ConfigInstaller::kimiLegacyHooksMarker);
    struct Case {
        const char* name;
        std::string input;
        std::string commented;
    };
    const std::vector<Case> cases = {
        {"top level", "hooks = \"old\"\nx = 1", marker + "\n# hooks = \"old\"\nx = 1"},
        {"indented", "  hooks = 1", marker + "\n#   hooks = 1"},
        {"multi-line array", "hooks = [\n  \"a\",\n]\nx = 1",
         marker + "\n# hooks = [\n#   \"a\",\n# ]\nx = 1"},
        {"inside a table", "[tool]\nhooks = 1", "[tool]\nhooks = 1"},
        {"inside a multi-line string", "notes = \"\"\"\nhooks = 1\n\"\"\"",
         "notes = \"\"\"\nhooks = 1\n\"\"\""},
        {"the user's own comment", "# hooks = 1\nx = 2", "# hooks = 1\nx = 2"},
        {"already commented", marker + "\n# hooks = 1", marker + "\n# hooks = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string commented = ConfigInstaller::commentOutKimiScalarHooks(c.input);
        EXPECT_EQ(commented, c.commented);
        if (c.input.find(marker) == std::string::npos) {
            EXPECT_EQ(ConfigInstaller::restoreKimiScalarHooks(commented), c.input);
        }
    }
}

// Everything but "hooks" stays equal, "hooks" holds exactly the program's eleven tables, and taking them out
// (and restoring a commented scalar) gives back a file equal to the input.
constexpr std::string_view kTablesCheck = R"(
import sys, tomllib
def load(path):
    with open(path, 'rb') as f:
        return tomllib.load(f)
before, after, removed = (load(p) for p in sys.argv[1:4])
events = open(sys.argv[4]).read().split(',')
hooks = after.pop('hooks')
assert [h['event'] for h in hooks] == events, hooks
assert all('/.vidav/vidav-bridge' in h['command'] and h['command'].endswith(' --source kimi') for h in hooks)
kept = dict(before)
kept.pop('hooks', None)
assert kept == after, (kept, after)
assert removed == before, (removed, before)
print('ok')
)";

TEST_F(KimiHooksTests, TomllibSeesTheUsersDataUnchangedAndExactlyOurTables) {
    const std::vector<std::string> inputs = {
        "model = \"k2\"\nlist = [\n  1, # one\n  2,\n]\nprovider.name = "
        "\"moonshot\"\n\n[providers.moonshot]\n"
        "base_url = \"https://x\"\nkeys = { a = 1, b = \"[not a header]\" }\n",
        "hooks = [\n  \"old\",\n  \"older\",\n]\ntheme = 'dark'\n[ui]\nhooks = 3\n",
        "",
    };
    std::string events;
    for (const auto& [event, timeout] : kimi().events)
        events += (events.empty() ? "" : ",") + event;
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string installed = install(input);
        const std::string removed =
            ConfigInstaller::restoreKimiScalarHooks(ConfigInstaller::removeKimiHooks(installed));
        const auto check = runPython(kTablesCheck, {input, installed, removed, events});
        EXPECT_EQ(check.output, "ok\n") << installed;
    }
}

TEST_F(KimiHooksTests, TheProbeWantsATableOfOursForEveryEvent) {
    const std::string installed = install("");
    EXPECT_TRUE(ConfigInstaller::isKimiHooksInstalled(kimi()));
    for (const auto& [event, timeout] : kimi().events)
        EXPECT_TRUE(ConfigInstaller::contentsContainsKimiHook(installed, event)) << event;

    const std::string stopTable = "[[hooks]]\nevent = \"Stop\"";
    const std::size_t at = installed.find(stopTable);
    ASSERT_NE(at, std::string::npos);
    std::string foreignStop = installed;
    foreignStop.replace(at, installed.find("\n\n", at) - at, stopTable + "\ncommand = \"/usr/bin/true\"");
    writeFile(configPath(), foreignStop);
    EXPECT_FALSE(ConfigInstaller::contentsContainsKimiHook(foreignStop, "Stop"));
    EXPECT_FALSE(ConfigInstaller::isKimiHooksInstalled(kimi()));

    EXPECT_TRUE(ConfigInstaller::installKimiHooks(kimi()));
    EXPECT_TRUE(ConfigInstaller::isKimiHooksInstalled(kimi()));
    // The user's table with the foreign command stays.
    EXPECT_NE(readFile(configPath()).find("/usr/bin/true"), std::string::npos);
}

// TOML lets one or two quote marks before a multi-line string's closing three belong to the string. Read as
// three and a stray quote, the rest of the file looks like an open string: the tables of the last install
// were never found, and every install appended another set.
TEST_F(KimiHooksTests, QuoteRunsThatCloseAMultiLineStringAreReadAsTOMLReadsThem) {
    const std::vector<std::string> inputs = {
        "r='''''''#''''\n",
        "r=\"\"\"\"\"\"\"#\"\"\"\"\n",
        "notes = '''\nit is ''''\nmodel = \"k2\"\n",
        "notes = \"\"\"\nsay \"hi\"\"\"\"\"\n[ui]\ntheme = 'dark'\n",
    };
    std::string events;
    for (const auto& [event, timeout] : kimi().events)
        events += (events.empty() ? "" : ",") + event;
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string once = install(input);
        EXPECT_EQ(install(once), once);
        EXPECT_EQ(install(once), once);
        EXPECT_EQ(ConfigInstaller::uninstallHooks(kimi()), std::nullopt);
        EXPECT_EQ(readFile(configPath()), input);
        const std::string removed =
            ConfigInstaller::restoreKimiScalarHooks(ConfigInstaller::removeKimiHooks(once));
        const auto check = runPython(kTablesCheck, {input, once, removed, events});
        EXPECT_EQ(check.output, "ok\n") << once;
    }
}

// A "hooks" value that is not TOML would go under our marker and come back broken at the removal, which
// would then refuse the file: such a file is not written at all, and a removal leaves it as it is.
TEST_F(KimiHooksTests, AFileThatIsNotTOMLIsLeftAsItIs) {
    fs::create_directories(homePath() + "/.kimi-code");
    for (const std::string text :
         {"model = \"k2\"\nhooks = fals=\n", "hooks = [\n", "model = \"k2\"\nhooks = 1 2\n"}) {
        SCOPED_TRACE(text);
        writeFile(configPath(), text);
        EXPECT_FALSE(ConfigInstaller::installKimiHooks(kimi()));
        EXPECT_EQ(readFile(configPath()), text);
        EXPECT_EQ(ConfigInstaller::uninstallHooks(kimi()), std::nullopt);
        EXPECT_EQ(readFile(configPath()), text);
    }
}

TEST_F(KimiHooksTests, TheFileGoesToTheHomeThatExists) {
    fs::create_directories(homePath() + "/.kimi");
    EXPECT_TRUE(ConfigInstaller::installKimiHooks(kimi()));
    EXPECT_TRUE(fs::exists(homePath() + "/.kimi/config.toml"));
    EXPECT_FALSE(fs::exists(configPath()));

    fs::create_directories(homePath() + "/.kimi-code");
    EXPECT_TRUE(ConfigInstaller::installKimiHooks(kimi()));
    EXPECT_TRUE(fs::exists(configPath()));
}

TEST_F(KimiHooksTests, AFileThatIsNotUTF8IsNotWritten) {
    const std::string bytes = "model = \"\xff\"\n";
    fs::create_directories(homePath() + "/.kimi-code");
    writeFile(configPath(), bytes);
    EXPECT_FALSE(ConfigInstaller::installKimiHooks(kimi()));
    EXPECT_EQ(readFile(configPath()), bytes);
}

} // namespace
} // namespace vidav
