#include "Vidav/CodexTrust/CodexPermissionRules.h"
#include "Vidav/Installer/CodexHooksFeature.h"

#include "PythonCheck.h"
#include "TestSupport.h"
#include "ZovirOrez/Host/SettingsStore.h"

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

// Loads input and output with tomllib; every key but features.hooks (and the older codex_hooks) must be
// equal, and the output must have the switch on.
constexpr std::string_view kSameButTheSwitch = R"(
import sys, tomllib
def load(path):
    with open(path, 'rb') as f:
        return tomllib.load(f)
before, after = load(sys.argv[1]), load(sys.argv[2])
assert after['features']['hooks'] is True, after
for doc in (before, after):
    features = doc.get('features', {})
    features.pop('hooks', None)
    features.pop('codex_hooks', None)
    if 'features' in doc and not features:
        del doc['features']
assert before == after, (before, after)
print('ok')
)";

struct EnableCase {
    const char* name;
    std::string input;
    std::string output;
    bool authored;
    bool loadableInput = true; // TOML forbids the same key twice, so a file with two legacy lines is not
};

TEST(CodexHooksFeatureTests, EnablingEditsOnlyTheSwitchLine) {
    const std::vector<EnableCase> cases = {
        {"empty file", "", "[features]\nhooks = true\n", true},
        {"a blank line", "\n", "\n[features]\nhooks = true\n", true},
        {"no table, final line feed", "model = \"o3\"\n", "model = \"o3\"\n\n[features]\nhooks = true\n",
         true},
        {"no table, no final line feed", "model = \"o3\"", "model = \"o3\"\n\n[features]\nhooks = true",
         true},
        {"only the header", "[features]", "[features]\nhooks = true", true},
        {"header with other keys", "[features]\nweb = true\n", "[features]\nhooks = true\nweb = true\n",
         true},
        {"quoted header with spaces", "[ \"features\" ]\nweb = true\n",
         "[ \"features\" ]\nhooks = true\nweb = true\n", true},
        {"enabled with a comment", "[features]\nhooks = true # on\n", "[features]\nhooks = true # on\n",
         false},
        {"disabled without spaces", "[features]\nhooks=false\n", "[features]\nhooks = true\n", false},
        {"legacy line alone", "[features]\n  codex_hooks = false\n", "[features]\nhooks = true\n", false},
        {"legacy beside an enabled line", "[features]\ncodex_hooks = true\nhooks = true\n",
         "[features]\nhooks = true\n", false},
        {"two legacy lines", "[features]\ncodex_hooks = false\ncodex_hooks = true\nx = 1\n",
         "[features]\nhooks = true\nx = 1\n", false, false},
        {"top-level hooks line without final line feed", "hooks = true",
         "hooks = true\n\n[features]\nhooks = true", true},
        {"hooks line in another table", "[tools]\nhooks = true\n[features]\nweb = 1\n",
         "[tools]\nhooks = true\n[features]\nhooks = true\nweb = 1\n", true},
        {"dotted header below features", "[features.extra]\nhooks = false\n",
         "[features.extra]\nhooks = false\n\n[features]\nhooks = true\n", true},
        {"header inside a multi-line string", "notes = '''\n[features]\nhooks = false\n'''\n",
         "notes = '''\n[features]\nhooks = false\n'''\n\n[features]\nhooks = true\n", true},
        {"hooks line inside a multi-line array", "[features]\nlist = [\n  1,\n]\n",
         "[features]\nhooks = true\nlist = [\n  1,\n]\n", true},
    };
    for (const EnableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = ConfigInstaller::codexHooksEnabledDocument(c.input);
        ASSERT_TRUE(edit.has_value());
        EXPECT_EQ(edit->text, c.output);
        EXPECT_EQ(edit->authored, c.authored);
        if (!c.loadableInput)
            continue;
        const auto check = runPython(kSameButTheSwitch, {c.input, edit->text});
        EXPECT_EQ(check.output, "ok\n");
    }
}

TEST(CodexHooksFeatureTests, SpellingsALineEditCannotHandleWriteNothing) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"quoted key", "[features]\n\"hooks\" = false\n"},
        {"single-quoted legacy key", "[features]\n'codex_hooks' = true\n"},
        {"dotted key", "[features]\nhooks.enabled = true\n"},
        {"string value", "[features]\nhooks = \"yes\"\n"},
        {"inline features table", "features = { web = true }\n"},
        {"dotted features keys", "features.web = true\n[tools]\n"},
        {"string value beside a legacy line", "[features]\nhooks = 1\ncodex_hooks = true\n"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ConfigInstaller::codexHooksEnabledDocument(input).has_value());
    }
}

TEST(CodexHooksFeatureTests, TheTableIsFoundByItsHeaderPath) {
    const std::vector<std::string> lines = {"a = 1", "[features]", "x = 1", "[[features]]",
                                            "y = 2", "[features]", "z = 3", "[ 'features' ] # c",
                                            "w = 4"};
    const auto table = ConfigInstaller::codexFeaturesTable(lines);
    ASSERT_TRUE(table.header.has_value());
    EXPECT_EQ(*table.header, 1u);
    EXPECT_EQ(table.body, (std::vector<std::size_t>{2, 6, 8}));
    EXPECT_EQ(CodexPermissionRules::tomlTableSegments("[ a . \"b.c\" ] # x"),
              (std::vector<std::string>{"a", "b.c"}));
    EXPECT_FALSE(CodexPermissionRules::tomlTableSegments("[[a]]").has_value());
    EXPECT_FALSE(CodexPermissionRules::tomlTableSegments("[ ]").has_value());
    EXPECT_FALSE(CodexPermissionRules::tomlTableSegments("a = [1]").has_value());
}

class CodexConfigFileTests : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    InMemorySettingsBackend defaults;
    std::string path = (folder.path() / "codex/config.toml").string();
    void SetUp() override { fs::create_directories(folder.path() / "codex"); }
    bool flag() const {
        return defaults.boolean(std::string(ConfigInstaller::codexHooksFeatureFlagKey)).value_or(false);
    }
};

TEST_F(CodexConfigFileTests, AnAddedLineIsRemovedAgainAndOnlyThen) {
    EXPECT_TRUE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
    EXPECT_EQ(readFile(path), "[features]\nhooks = true\n");
    EXPECT_EQ(testing::fileMode(path), 0600u);
    EXPECT_TRUE(flag());

    // A second install finds the line and leaves flag and file alone.
    EXPECT_TRUE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
    EXPECT_TRUE(flag());

    writeFile(path, "model = 1\n[features]\n  hooks = true  \nweb = 1\n");
    EXPECT_TRUE(ConfigInstaller::revertCodexHooksFeature(defaults, path));
    EXPECT_EQ(readFile(path), "model = 1\n[features]\nweb = 1\n");
    EXPECT_FALSE(flag());
    EXPECT_FALSE(ConfigInstaller::revertCodexHooksFeature(defaults, path));
}

TEST_F(CodexConfigFileTests, InstallThenUninstallGivesTheUsersBytesBack) {
    for (const std::string& original :
         {std::string(), std::string("model = 'x'\n"), std::string("model = 'x'"), std::string("a = 1\r\n"),
          std::string("# mine\n[profiles.x]\nmodel = \"\u00e9\"\n"),
          std::string("model = 1\n[features]\nweb = true\n")}) {
        SCOPED_TRACE(original);
        writeFile(path, original);
        ASSERT_TRUE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
        ASSERT_TRUE(ConfigInstaller::revertCodexHooksFeature(defaults, path));
        EXPECT_EQ(readFile(path), original);
    }
}

TEST_F(CodexConfigFileTests, ASwitchTheUserSetIsNeverReverted) {
    writeFile(path, "[features]\nhooks = false\n");
    EXPECT_TRUE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
    EXPECT_EQ(readFile(path), "[features]\nhooks = true\n");
    EXPECT_FALSE(flag());
    EXPECT_FALSE(ConfigInstaller::revertCodexHooksFeature(defaults, path));
    EXPECT_EQ(readFile(path), "[features]\nhooks = true\n");
}

TEST_F(CodexConfigFileTests, AnEditedLineStaysButTheFlagIsCleared) {
    EXPECT_TRUE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
    writeFile(path, "[features]\nhooks = true # mine now\n");
    EXPECT_FALSE(ConfigInstaller::revertCodexHooksFeature(defaults, path));
    EXPECT_EQ(readFile(path), "[features]\nhooks = true # mine now\n");
    EXPECT_FALSE(flag());
}

TEST_F(CodexConfigFileTests, RefusedOrUnreadableFilesAreNotWritten) {
    writeFile(path, "[features]\n\"hooks\" = false\n");
    EXPECT_FALSE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
    EXPECT_EQ(readFile(path), "[features]\n\"hooks\" = false\n");
    EXPECT_FALSE(flag());

    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(ConfigInstaller::enableCodexHooksConfig(defaults, path));
    EXPECT_FALSE(flag());

    // Revert keeps the flag when the file cannot be read.
    defaults.setValue(std::string(ConfigInstaller::codexHooksFeatureFlagKey), JSONValue(true));
    EXPECT_FALSE(ConfigInstaller::revertCodexHooksFeature(defaults, path));
    EXPECT_TRUE(flag());
}

TEST_F(CodexConfigFileTests, AReplaceLosesToAnEditMadeAfterTheRead) {
    writeFile(path, "a = 1\n");
    auto file = CodexPermissionRules::readApprovalFile(path, false);
    ASSERT_TRUE(file.has_value());
    writeFile(path, "a = 2\n");
    EXPECT_FALSE(CodexPermissionRules::replaceApprovalFile(*file, "b = 1\n"));
    EXPECT_EQ(readFile(path), "a = 2\n");
    // The text as read is no success either: the file no longer holds it.
    EXPECT_FALSE(CodexPermissionRules::replaceApprovalFile(*file, "a = 1\n"));
    EXPECT_EQ(readFile(path), "a = 2\n");
}

} // namespace
} // namespace vidav
