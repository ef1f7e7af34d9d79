// The bridge's one switch: over recording operations (what is stored, what is rolled back, which failure is
// told) and over the real installer in a home of two Claude folders (the status lines written, a settings
// file that is not JSON refused with every user's line kept byte for byte).
#include "Vidav/Installer/UsageBridgeConsent.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using ConsentKind = StatusLineInstallFailure::Kind;

struct RecordedOperations {
    std::vector<StatusLineInstallFailure> installFailures;
    std::vector<StatusLineInstallFailure> uninstallFailures;
    int installs = 0;
    int uninstalls = 0;
    UsageBridgeConsent::Operation install() {
        return [this] {
            ++installs;
            return installFailures;
        };
    }
    UsageBridgeConsent::Operation uninstall() {
        return [this] {
            ++uninstalls;
            return uninstallFailures;
        };
    }
};

TEST(UsageBridgeConsentOperations, OutcomesOfBothDirections) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<bool> storedBefore;
        std::vector<StatusLineInstallFailure> installFailures;
        std::vector<StatusLineInstallFailure> uninstallFailures;
        std::optional<UsageBridgeConsent::Failure> result;
        std::optional<bool> storedAfter;
        int installs;
        int uninstalls;
    };
    const std::vector<Case> cases = {
        {"an added empty line is no failure",
         true,
         std::nullopt,
         {{ConsentKind::addedEmptyStatusLine, "/h/.claude"}},
         {},
         std::nullopt,
         true,
         1,
         0},
        {"the first failure is told and everything taken back",
         true,
         false,
         {{ConsentKind::addedEmptyStatusLine, "/h/a"},
          {ConsentKind::unwritable, "/h/b"},
          {ConsentKind::unparseable, "/h/c"}},
         {{ConsentKind::unwritable, "/h/a"}},
         UsageBridgeConsent::Failure::unwritable,
         false,
         1,
         1},
        {"a failed install keeps an unset key unset",
         true,
         std::nullopt,
         {{ConsentKind::unparseable, "/h/a"}},
         {},
         UsageBridgeConsent::Failure::unparseable,
         std::nullopt,
         1,
         1},
        {"a clean removal stores off", false, true, {}, {}, std::nullopt, false, 0, 1},
        {"a failed removal leaves it on",
         false,
         true,
         {},
         {{ConsentKind::unparseable, "/h/a"}},
         UsageBridgeConsent::Failure::unparseable,
         true,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySettingsBackend settings;
        if (c.storedBefore)
            settings.setValue("usageBridgeEnabled", JSONValue(*c.storedBefore));
        RecordedOperations ops{c.installFailures, c.uninstallFailures};
        EXPECT_EQ(UsageBridgeConsent::apply(c.enabled, settings, ops.install(), ops.uninstall()), c.result);
        EXPECT_EQ(settings.boolean("usageBridgeEnabled"), c.storedAfter);
        EXPECT_EQ(settings.boolean("usageBridgeOfferDone"), true);
        EXPECT_EQ(ops.installs, c.installs);
        EXPECT_EQ(ops.uninstalls, c.uninstalls);
    }
}

class UsageBridgeConsentInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        SettingsStore::setDefaultsOverride(store);
        ::unsetenv("CLAUDE_CONFIG_DIR");
        ClaudeConfigPaths::invalidateCache();
        for (const std::string& dir : {mainDir, workDir})
            fs::create_directories(dir + "/projects");
    }
    void TearDown() override {
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
    }
    /// The status line's command as python3's json module reads the file.
    static std::string commandIn(const std::string& dir) {
        const std::string script = "python3 -c \"import json,sys; print(json.load(open(sys.argv[1]))"
                                   "['statusLine']['command'])\" " +
                                   dir + "/settings.json";
        std::string out;
        if (FILE* pipe = ::popen(script.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                out += buffer;
            ::pclose(pipe);
        }
        return out;
    }

    testing::ScopedVariable claudeConfigDir{"CLAUDE_CONFIG_DIR"};
    testing::TemporaryDirectory home{"vidav-bridge-consent"};
    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
    const std::string mainDir = home.path().string() + "/.claude";
    const std::string workDir = home.path().string() + "/.claude-work";
    /// The user's own line, laid out as the editor lays out what it writes, so putting it back is byte-exact.
    const std::string ownLine =
        "{\n  \"statusLine\": {\n    \"type\": \"command\",\n    \"command\": \"my-line "
        "--short\"\n  },\n  \"theme\": \"dark\"\n}\n";
};

TEST_F(UsageBridgeConsentInstaller, OnChainsEveryFolderAndOffPutsEachOwnLineBackExactly) {
    testing::writeFile(mainDir + "/settings.json", ownLine);
    ASSERT_EQ(ClaudeConfigPaths::allLiveConfigDirs(), (std::vector<std::string>{mainDir, workDir}));

    EXPECT_EQ(UsageBridgeConsent::apply(true, *store), std::nullopt);
    EXPECT_EQ(store->boolean("usageBridgeEnabled"), true);
    EXPECT_NE(commandIn(mainDir).find("/.vidav/vidav-bridge --statusline --then "), std::string::npos)
        << commandIn(mainDir);
    EXPECT_NE(commandIn(mainDir).find("my-line --short"), std::string::npos);
    EXPECT_EQ(commandIn(workDir), std::string(ConfigInstaller::statusLineBridgeCommand) + "\n");

    EXPECT_EQ(UsageBridgeConsent::apply(false, *store), std::nullopt);
    EXPECT_EQ(store->boolean("usageBridgeEnabled"), false);
    EXPECT_EQ(testing::readFile(mainDir + "/settings.json"), ownLine);
    EXPECT_FALSE(ConfigInstaller::parseJSONFile(workDir + "/settings.json")->contains("statusLine"));
}

TEST_F(UsageBridgeConsentInstaller, SettingsThatAreNotJSONRefuseTheBridgeAndTheOtherFolderIsRestored) {
    testing::writeFile(mainDir + "/settings.json", ownLine);
    const std::string broken = "{\"statusLine\": {\"command\": \"x\"";
    testing::writeFile(workDir + "/settings.json", broken);

    EXPECT_EQ(UsageBridgeConsent::apply(true, *store), UsageBridgeConsent::Failure::unparseable);
    EXPECT_STREQ(UsageBridgeConsent::textKey(UsageBridgeConsent::Failure::unparseable),
                 "usage_bridge_failed");
    EXPECT_EQ(store->boolean("usageBridgeEnabled"), std::nullopt);
    EXPECT_EQ(store->boolean("usageBridgeOfferDone"), true);
    EXPECT_EQ(testing::readFile(mainDir + "/settings.json"), ownLine);
    EXPECT_EQ(testing::readFile(workDir + "/settings.json"), broken);
    EXPECT_FALSE(fs::exists(ConfigInstaller::statusLineStashPath(mainDir, home.path().string())));
}

} // namespace
} // namespace vidav
