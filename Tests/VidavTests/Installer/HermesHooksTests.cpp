#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HermesHooks.h"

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

// PyYAML loads the input and the output: each followed event's list starts with our entry alone of ours, and
// without our entries every value equals the input's.
constexpr std::string_view kEntriesFirst = R"(
import sys, yaml
def load(path):
    with open(path) as f:
        return yaml.safe_load(f)
before, after = load(sys.argv[1]) or {}, load(sys.argv[2])
def ours(entry):
    return isinstance(entry, dict) and isinstance(entry.get('command'), str) and \
        entry['command'].split('vidav-bridge')[-1].strip('" ') == '--source hermes'
events = ['pre_tool_call', 'post_tool_call', 'on_session_start', 'on_session_end', 'subagent_stop']
for event in events:
    entries = after['hooks'][event]
    assert ours(entries[0]) and entries[0]['timeout'] == 5, entries
    assert sum(map(ours, entries)) == 1, entries
def strip(doc):
    doc = dict(doc)
    hooks = {event: [e for e in entries or [] if not ours(e)] if isinstance(entries, (list, type(None))) else entries
             for event, entries in (doc.get('hooks') or {}).items()}
    hooks = {event: entries for event, entries in hooks.items() if entries != [] or event not in events}
    if hooks:
        doc['hooks'] = hooks
    else:
        doc.pop('hooks', None)
    return doc
assert strip(before) == strip(after), (strip(before), strip(after))
print('ok')
)";

class HermesHooksTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    std::string homePath() const { return VidavHome::current().standardizedPath; }
    std::string merge(const std::string& text) const {
        return ConfigInstaller::mergeHermesHooks(text).value_or("<none>");
    }
    void expectEntriesFirst(const std::string& before, const std::string& after) const {
        EXPECT_EQ(runPython(kEntriesFirst, {before, after}).output, "ok\n") << after;
        EXPECT_EQ(merge(after), after) << "installing twice differs from installing once";
    }

    TemporaryDirectory home{"vidav-hermes-home"};
};

TEST_F(HermesHooksTests, OurEntryComesFirstAndTheUsersFollowInOrder) {
    const std::vector<std::string> inputs = {
        "",
        "  \n",
        "# settings\nmodel: x\nmode: 0755\nflag: on\nwhen: 2024-01-01\n7: seven\n"
        "hooks:\n  pre_tool_call:\n    - command: first\n    - command: '~/.vidav/vidav-bridge --source "
        "hermes'\n"
        "    - command: second\n      timeout: 9\n  custom_event:\n    - command: mine\n",
        "hooks:\r\n  on_session_end: []\r\n  post_tool_call: ~\r\n",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string merged = merge(input);
        expectEntriesFirst(input, merged);
    }
    // The user's comments and order stay as written.
    const std::string merged = merge(inputs[2]);
    EXPECT_TRUE(
        merged.starts_with("# settings\nmodel: x\nmode: 0755\nflag: on\nwhen: 2024-01-01\n7: seven\n"))
        << merged;
    EXPECT_LT(merged.find("first"), merged.find("second"));
    EXPECT_LT(merged.find("pre_tool_call"), merged.find("custom_event"));
}

TEST_F(HermesHooksTests, NoEntryPlacedMeansFailureAndNothingWritten) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"only comments", "# nothing yet\n"},
        {"rejected by libyaml", "hooks: [\n"},
        {"a list at the top", "- a\n"},
        {"hooks is a list", "hooks:\n  - command: x\n"},
        {"an event is a mapping", "hooks:\n  pre_tool_call:\n    command: x\n"},
        {"aliases", "base: &b [1]\nhooks:\n  stop: *b\n"},
    };
    fs::create_directories(homePath() + "/.hermes");
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ConfigInstaller::mergeHermesHooks(text), std::nullopt);
        writeFile(ConfigInstaller::hermesConfigPath(), text);
        EXPECT_FALSE(ConfigInstaller::installHermesHooks());
        EXPECT_EQ(readFile(ConfigInstaller::hermesConfigPath()), text);
    }
}

TEST_F(HermesHooksTests, RemovalTakesOurEntriesAndWhatTheyLeaveEmpty) {
    const std::string ours = "'" + ConfigInstaller::ManagedHookCommand("hermes").command + "'";
    EXPECT_EQ(ConfigInstaller::removeManagedHermesHooks(merge("")), "{}\n");
    EXPECT_EQ(ConfigInstaller::removeManagedHermesHooks(merge("model: x\n")), "model: x\n");
    // Ours under an event the row does not follow is kept by a merge and taken by a removal.
    const std::string extra =
        "hooks:\n  custom:\n  - command: " + ours + "\n  - command: mine\n  empty: []\n";
    EXPECT_NE(merge(extra).find("- command: mine"), std::string::npos);
    // The user's own empty event is theirs: only what removing ours empties goes.
    EXPECT_EQ(ConfigInstaller::removeManagedHermesHooks(merge(extra)),
              "hooks:\n  custom:\n  - command: mine\n  empty: []\n");
    const std::string noneOfOurs = "hooks:\r\n  stop: []\r\n";
    EXPECT_EQ(ConfigInstaller::removeManagedHermesHooks(noneOfOurs), noneOfOurs);
    const std::string rejected = "hooks: [\n";
    EXPECT_EQ(ConfigInstaller::removeManagedHermesHooks(rejected), rejected);
}

TEST_F(HermesHooksTests, InstallAndUninstallOverTheFile) {
    EXPECT_TRUE(ConfigInstaller::installHermesHooks());
    EXPECT_FALSE(fs::exists(homePath() + "/.hermes"));

    fs::create_directories(homePath() + "/.hermes");
    writeFile(ConfigInstaller::hermesConfigPath(), "model: x\n");
    EXPECT_TRUE(ConfigInstaller::installHermesHooks());
    EXPECT_NE(readFile(ConfigInstaller::hermesConfigPath()).find("--source hermes"), std::string::npos);
    EXPECT_FALSE(ConfigInstaller::uninstallHermesHooks());
    EXPECT_EQ(readFile(ConfigInstaller::hermesConfigPath()), "model: x\n");
}

TEST_F(HermesHooksTests, TheUsersFileComesBackByteForByteAndASecondInstallChangesNothing) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"comments and order",
         "# my audit hook, do not remove\nmodel: x\nhooks:\n  # audit first\n  pre_tool_call:\n"
         "    - command: audit.sh  # mine\n      timeout: 3\n  custom_event:\n    - command: mine\n"
         "# trailing notes\nzeta: 1\n"},
        {"items at the key's indent, CRLF",
         "a: 1\r\nhooks:\r\n  on_session_end:\r\n  - command: bye\r\n  mine: []  # none\r\n"},
        {"non-ASCII, no final line end", "name: \u00e9t\u00e9 \u2014 caf\u00e9\nlast: 1"},
        {"no hooks yet", "# only settings\nmodel: x\n"},
    };
    for (const auto& [name, original] : cases) {
        SCOPED_TRACE(name);
        const std::string merged = merge(original);
        ASSERT_NE(merged, "<none>");
        expectEntriesFirst(original, merged);
        EXPECT_EQ(ConfigInstaller::removeManagedHermesHooks(merged), original) << merged;
    }
}

TEST_F(HermesHooksTests, LayoutsTheTextEditorCannotPlaceLinesInAreRefused) {
    for (const std::string& text : {std::string("hooks: {pre_tool_call: [{command: x}]}\n"),
                                    std::string("hooks:\n  pre_tool_call: [{command: x}]\n")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ConfigInstaller::mergeHermesHooks(text), std::nullopt);
    }
}

} // namespace
} // namespace vidav
