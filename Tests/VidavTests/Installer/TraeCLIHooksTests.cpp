#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/TraeCLIHooks.h"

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

// PyYAML loads the input and the output: apart from the program's items, the user's data is equal, and the
// output holds exactly one item of ours, first in the list.
constexpr std::string_view kUsersDataKept = R"(
import sys, yaml
def load(path):
    with open(path) as f:
        return yaml.safe_load(f)
before, after = load(sys.argv[1]), load(sys.argv[2])
def ours(item):
    return isinstance(item, dict) and isinstance(item.get('command'), str) and \
        item['command'].split('vidav-bridge')[-1].strip('" ') == '--source traecli'
def strip(doc):
    doc = dict(doc or {})
    hooks = doc.get('hooks')
    if isinstance(hooks, list):
        hooks = [item for item in hooks if not ours(item)]
    if hooks:
        doc['hooks'] = hooks
    else:
        doc.pop('hooks', None)
    return doc
assert ours(after['hooks'][0]), after
assert sum(map(ours, after['hooks'])) == 1, after
assert strip(before) == strip(after), (strip(before), strip(after))
print('ok')
)";

class TraeCLIHooksTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    std::string homePath() const { return VidavHome::current().standardizedPath; }
    std::string bridge() const { return homePath() + "/.vidav/vidav-bridge"; }
    std::string rendered() const { return ConfigInstaller::renderManagedTraecliHooksText("traecli"); }
    std::string merge(const std::string& text) const {
        return ConfigInstaller::mergeTraecliHooks(text, "traecli").value_or("<none>");
    }
    void expectUsersDataKept(const std::string& before, const std::string& after) const {
        EXPECT_EQ(runPython(kUsersDataKept, {before, after}).output, "ok\n") << after;
        EXPECT_EQ(merge(after), after) << "installing twice differs from installing once";
    }

    TemporaryDirectory home{"vidav-traecli-home"};
};

TEST_F(TraeCLIHooksTests, AllFiveSpellingsOfTheCommandAreOursAndNothingMore) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {bridge() + " --source traecli", true},
        {"\"" + bridge() + "\" --source traecli", true},
        {"~/.vidav/vidav-bridge --source traecli", true},
        {"\"~/.vidav/vidav-bridge\" --source traecli", true},
        {"  " + homePath() + "//.vidav//vidav-bridge \t --source   traecli\n", true},
        {bridge() + " --source traecli --event stop", false},
        {bridge() + " --source hermes", false},
        {"/usr/bin/vidav-bridge --source traecli", false},
        {"", false},
    };
    EXPECT_EQ(ConfigInstaller::expectedTraecliCommandCandidates("traecli").size(), 5u);
    for (const auto& [command, ours] : cases)
        EXPECT_EQ(ConfigInstaller::isOurTraecliInjectedCommand(command, "traecli"), ours) << command;
}

TEST_F(TraeCLIHooksTests, ScalarsAreReadInTheirThreeStyles) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  plain text ", "plain text"},
        {"'it''s'", "it's"},
        {R"("a \"b\" \\ c")", R"(a "b" \ c)"},
        {R"("\\")", R"(\)"},
        {"'", "'"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(ConfigInstaller::parseYAMLScalar(raw), expected) << raw;
}

TEST_F(TraeCLIHooksTests, TheTextEditorKeepsTheUsersLinesAndPutsOursFirst) {
    const std::string users =
        "  - type: command\n    command: 'notify-send hi'\n    matchers:\n      - event: stop\n";
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"empty", "", "hooks:\n" + rendered() + "\n"},
        {"one key", "model: x\n", "model: x\n\nhooks:\n" + rendered() + "\n"},
        {"empty list with a comment", "hooks: [] # none yet\n", "hooks:\n" + rendered() + "\n"},
        {"empty mapping", "hooks: {}\n", "hooks:\n" + rendered() + "\n"},
        {"null", "hooks: null\n", "hooks:\n" + rendered() + "\n"},
        {"tilde", "hooks: ~", "hooks:\n" + rendered() + "\n"},
        {"only a comment", "hooks: # mine\n", "hooks: # mine\n" + rendered() + "\n"},
        {"user items at two spaces", "# top\nhooks:\n" + users + "other: 1 # kept\n",
         "# top\nhooks:\n" + rendered() + "\n" + users + "other: 1 # kept\n"},
        {"an older item of ours with the home-relative path",
         "hooks:\n  # ours\n  - type: command\n    command: '\"~/.vidav/vidav-bridge\" --source traecli'\n" +
             users,
         "hooks:\n" + rendered() + "\n" + users},
        {"an item of ours with doubled slashes",
         "hooks:\n  - type: command\n    command: " + homePath() +
             "//.vidav/vidav-bridge --source traecli\n\n\n",
         "hooks:\n" + rendered() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge(c.input), c.output);
        expectUsersDataKept(c.input, c.output);
    }
}

TEST_F(TraeCLIHooksTests, AnEventArgumentMakesAnItemForeign) {
    const std::string foreign =
        "hooks:\n  - type: command\n    command: " + bridge() + " --source traecli --event stop\n";
    const std::string merged = merge(foreign);
    EXPECT_EQ(merged, "hooks:\n" + rendered() + "\n" + foreign.substr(7));
    // The text removal has nothing to take, so the document editor writes the list back without our item.
    const std::string removed = ConfigInstaller::removeManagedTraecliHooks(merged, "traecli");
    EXPECT_NE(removed.find("--event"), std::string::npos) << removed;
    EXPECT_EQ(removed.find("timeout"), std::string::npos) << removed;
}

TEST_F(TraeCLIHooksTests, ItemsAtAnotherIndentTakeOursAtTheirIndentAndKeepEveryLine) {
    // Four-space items, and values a careless rewrite would retype.
    const std::string head =
        "mode: 0755\nflag: on\nwhen: 2024-01-01\n1: one\ntrue: yes\nname: 'on'\nhooks:\n";
    const std::string items = "    - type: command # a comment that stays\n      command: mine\n"
                              "    - command: theirs\n      timeout: 5\n";
    std::string ours;
    for (std::size_t start = 0; start < rendered().size();) {
        const std::size_t end = rendered().find('\n', start);
        ours += "  " + rendered().substr(start, end == std::string::npos ? end : end - start + 1);
        start = end == std::string::npos ? rendered().size() : end + 1;
    }
    const std::string merged = merge(head + items);
    EXPECT_EQ(merged, head + ours + "\n" + items);
    expectUsersDataKept(head + items, merged);

    EXPECT_EQ(merge(merged), merged);
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(merged, "traecli"), head + items);
}

TEST_F(TraeCLIHooksTests, MixedIndentsAreAlignedAndTheUsersItemsStay) {
    const std::string mixed = "hooks:\n  - type: command\n    command: " + bridge() +
                              " --source traecli\n    - type: command\n      command: mine\n"
                              "    - type: command\n      command: theirs\n";
    EXPECT_EQ(ConfigInstaller::normalizeTraecliHooksListIndentation(mixed),
              "hooks:\n  - type: command\n    command: " + bridge() +
                  " --source traecli\n  - type: command\n    command: mine\n  - type: command\n    command: "
                  "theirs\n");
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooksLegacy(mixed, "traecli"),
              "hooks:\n  - type: command\n    command: mine\n  - type: command\n    command: theirs\n");
    const std::string merged = merge(mixed);
    EXPECT_EQ(merged, "hooks:\n" + rendered() +
                          "\n  - type: command\n    command: mine\n  - type: command\n    command: theirs\n");
}

TEST_F(TraeCLIHooksTests, TheTextRemovalTakesCommentsAboveAndBlanksWithin) {
    const std::string ours = "  - type: command\n    command: " + bridge() + " --source traecli\n";
    const std::string text =
        "hooks:\n  # first\n" + ours + "\n  # second\n" + ours + "  # trailing\n\nother: 1\n";
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooksLegacy(text, "traecli"), "hooks:\nother: 1\n");
}

TEST_F(TraeCLIHooksTests, NoItemPlacedMeansFailureAndNothingWritten) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"rejected by libyaml", "hooks: [unclosed\n  - a: b: c\n"},
        {"a list at the top", "- a\n- b\n"},
        {"a scalar at the top", "just text\n"},
        {"hooks is a string", "hooks: run-me\n"},
        {"hooks is a mapping", "hooks:\n  stop: x\n"},
        {"anchors", "base: &b {x: 1}\nother: *b\nhooks:\n    - command: mine\n"},
        {"a key that is a list", "? [a, b]\n: c\nhooks:\n    - command: mine\n"},
    };
    fs::create_directories(homePath() + "/.trae");
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ConfigInstaller::mergeTraecliHooks(text, "traecli"), std::nullopt);
        writeFile(ConfigInstaller::traecliConfigPath(), text);
        EXPECT_FALSE(ConfigInstaller::installTraecliHooks());
        EXPECT_EQ(readFile(ConfigInstaller::traecliConfigPath()), text);
    }
}

TEST_F(TraeCLIHooksTests, RemovalTakesOnlyOurItemsAndNeverRewritesRejectedText) {
    const std::string merged = merge("hooks:\n    - command: mine\n");
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(merged, "traecli"), "hooks:\n    - command: mine\n");
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(merge(""), "traecli"), "hooks: []\n");
    const std::string noneOfOurs = "hooks:\r\n  - command: mine\r\n";
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(noneOfOurs, "traecli"), noneOfOurs);
    const std::string rejected =
        "hooks: [\n  - type: command\n    command: " + bridge() + " --source traecli\n";
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(rejected, "traecli"), rejected);
}

TEST_F(TraeCLIHooksTests, RemovalIsTextOnlyAndWhatItCannotTakeOutIsReported) {
    const std::string item = "  - type: command\n    command: " + bridge() + " --source traecli\n";
    // Anchors stay as written: only our lines go.
    const std::string anchored = "base: &b\n  a: 1\n# mine\nuse: *b\nhooks:\n" + item + "  - command: mine\n";
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(anchored, "traecli"),
              "base: &b\n  a: 1\n# mine\nuse: *b\nhooks:\n  - command: mine\n");

    // Our item inside a flow list has no lines of its own: the file stays and the uninstall says so.
    const std::string flow =
        "# keep\nz: 1\nhooks: [{type: command, command: '" + bridge() + " --source traecli'}]\n";
    EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(flow, "traecli"), flow);
    fs::create_directories(homePath() + "/.trae");
    writeFile(ConfigInstaller::traecliConfigPath(), flow);
    EXPECT_TRUE(ConfigInstaller::uninstallTraecliHooks().has_value());
    EXPECT_EQ(readFile(ConfigInstaller::traecliConfigPath()), flow);
}

TEST_F(TraeCLIHooksTests, InstallAndUninstallOverTheFile) {
    EXPECT_TRUE(ConfigInstaller::installTraecliHooks());
    EXPECT_FALSE(fs::exists(homePath() + "/.trae"));

    fs::create_directories(homePath() + "/.trae");
    EXPECT_TRUE(ConfigInstaller::installTraecliHooks());
    EXPECT_EQ(readFile(ConfigInstaller::traecliConfigPath()), "hooks:\n" + rendered() + "\n");
    EXPECT_FALSE(ConfigInstaller::uninstallTraecliHooks());
    EXPECT_EQ(readFile(ConfigInstaller::traecliConfigPath()), "hooks: []\n");
}

TEST_F(TraeCLIHooksTests, RemovalAfterInstallGivesTheUsersBytesBack) {
    for (const std::string& original :
         {std::string("# trae config\nmodel: x\nhooks:\n  # audit first\n  - type: command\n"
                      "    command: mine.sh  # audit\n    timeout: '5s'\nzeta: 1\n"),
          std::string("b: 1\na: \u00e9t\u00e9\nhooks:\n  - type: command\n    command: mine.sh\n")}) {
        SCOPED_TRACE(original);
        const std::string merged = merge(original);
        EXPECT_EQ(merge(merged), merged);
        EXPECT_EQ(ConfigInstaller::removeManagedTraecliHooks(merged, "traecli"), original) << merged;
    }
}

} // namespace
} // namespace vidav
