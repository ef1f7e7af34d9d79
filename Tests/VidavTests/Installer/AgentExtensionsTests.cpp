#include "Vidav/Installer/AgentExtensions.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ShippedResources.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class AgentExtensionsTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    fs::path openclawConfig() const { return ConfigInstaller::openclawConfigPath(); }

    testing::TemporaryDirectory home{"vidav-extensions"};
};

TEST_F(AgentExtensionsTests, AgentsThatAreNotSetUpGetNothing) {
    EXPECT_TRUE(ConfigInstaller::installPiExtension(ConfigInstaller::piExtensionTarget()));
    EXPECT_TRUE(ConfigInstaller::installPiExtension(ConfigInstaller::ompExtensionTarget()));
    EXPECT_TRUE(ConfigInstaller::installOpenclawPlugin());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(AgentExtensionsTests, AnOlderExtensionIsReplacedAndAUsersFileSurvivesUninstall) {
    for (const auto& target : {ConfigInstaller::piExtensionTarget(), ConfigInstaller::ompExtensionTarget()}) {
        SCOPED_TRACE(target.extensionPath);
        fs::create_directories(target.extensionDir);
        writeFile(target.extensionPath, "// Vidav pi extension\n// version: v3\n");
        EXPECT_FALSE(ConfigInstaller::isPiExtensionInstalled(target.extensionPath));
        ASSERT_TRUE(ConfigInstaller::installPiExtension(target));
        EXPECT_TRUE(ConfigInstaller::isPiExtensionInstalled(target.extensionPath));
        EXPECT_EQ(readFile(target.extensionPath), *ShippedResources::text(target.resource));
        EXPECT_FALSE(ConfigInstaller::uninstallPiExtension(target.extensionPath));
        EXPECT_FALSE(fs::exists(target.extensionPath));

        writeFile(target.extensionPath, "export default function mine() {}\n");
        EXPECT_FALSE(ConfigInstaller::uninstallPiExtension(target.extensionPath));
        EXPECT_EQ(readFile(target.extensionPath), "export default function mine() {}\n");
    }
}

TEST_F(AgentExtensionsTests, OpenClawGetsItsFolderAndAMissingConfigurationHoldsOnlyTheRegistration) {
    fs::create_directories(ConfigInstaller::openclawDir());
    ASSERT_TRUE(ConfigInstaller::installOpenclawPlugin());
    for (const std::string_view name : ConfigInstaller::openclawPluginFiles)
        EXPECT_EQ(readFile(ConfigInstaller::openclawPluginDir() + "/" + std::string(name)),
                  *ConfigInstaller::openclawPluginSource(name));
    EXPECT_TRUE(ConfigInstaller::isOpenclawPluginInstalled());
    EXPECT_EQ(
        JSONValue::parse(readFile(openclawConfig())),
        JSONValue::parse(
            R"({"plugins":{"entries":{"vidav":{"enabled":true,"hooks":{"allowConversationAccess":true}}},)"
            R"("load":{"paths":[")" +
            ConfigInstaller::openclawPluginDir() + R"("]}}})"));
}

TEST_F(AgentExtensionsTests, TheRegistrationKeepsEverythingElseSortsKeysAndListsUsOnce) {
    fs::create_directories(ConfigInstaller::openclawDir());
    writeFile(openclawConfig(),
              R"({"z": 1, "plugins": {"load": {"paths": ["/other"]}, "entries": {"x": {"enabled": true},
        "vidav": {"enabled": false, "level": 2, "hooks": {"allowPromptInjection": false}}}},
        "a": {"d": 1, "c": 2}})");
    ASSERT_TRUE(ConfigInstaller::installOpenclawPlugin());
    const std::string first = readFile(openclawConfig());
    ASSERT_TRUE(ConfigInstaller::installOpenclawPlugin());
    EXPECT_EQ(readFile(openclawConfig()), first);
    EXPECT_LT(first.find("\"a\""), first.find("\"plugins\""));
    EXPECT_LT(first.find("\"c\""), first.find("\"d\""));
    EXPECT_LT(first.find("\"plugins\""), first.find("\"z\""));
    const JSONValue root = JSONValue::parse(first);
    EXPECT_EQ(root["plugins"]["load"]["paths"],
              JSONValue::parse(R"(["/other", ")" + ConfigInstaller::openclawPluginDir() + "\"]"));
    EXPECT_EQ(root["plugins"]["entries"]["vidav"], JSONValue::parse(R"({"enabled": true,
                                   "hooks": {"allowConversationAccess": true, "allowPromptInjection": false},
                                   "level": 2})"));
    EXPECT_EQ(root["plugins"]["entries"]["x"], JSONValue::parse(R"({"enabled": true})"));

    EXPECT_FALSE(ConfigInstaller::uninstallOpenclawPlugin());
    EXPECT_FALSE(fs::exists(ConfigInstaller::openclawPluginDir()));
    const JSONValue after = JSONValue::parse(readFile(openclawConfig()));
    EXPECT_EQ(after["plugins"]["load"]["paths"], JSONValue::parse(R"(["/other"])"));
    EXPECT_FALSE(after["plugins"]["entries"].contains("vidav"));
}

TEST_F(AgentExtensionsTests, UninstallLeavesAnEmptyPathsListAndACommentedFileIsRefused) {
    fs::create_directories(ConfigInstaller::openclawDir());
    ASSERT_TRUE(ConfigInstaller::installOpenclawPlugin());
    EXPECT_FALSE(ConfigInstaller::uninstallOpenclawPlugin());
    EXPECT_EQ(JSONValue::parse(readFile(openclawConfig())),
              JSONValue::parse(R"({"plugins":{"entries":{},"load":{"paths":[]}}})"));

    const std::string commented = "{\n  // mine\n  \"plugins\": {}\n}\n";
    writeFile(openclawConfig(), commented);
    EXPECT_FALSE(ConfigInstaller::installOpenclawPlugin());
    EXPECT_EQ(readFile(openclawConfig()), commented);
    EXPECT_FALSE(ConfigInstaller::uninstallOpenclawPlugin());
    EXPECT_EQ(readFile(openclawConfig()), commented);
}

TEST_F(AgentExtensionsTests, AUsersValueOfAnotherTypeWhereTheRegistrationGoesIsRefusedAndNamed) {
    fs::create_directories(ConfigInstaller::openclawDir());
    const struct {
        const char* json;
        const char* named;
    } cases[] = {
        {R"({"plugins": {"load": {"paths": "/opt/a"}}})",
         R"("plugins" → "load" → "paths" is a text where a list belongs)"},
        {R"({"plugins": "mine"})", R"("plugins" is a text where an object belongs)"},
        {R"({"plugins": {"load": ["/opt/a"]}})", R"("plugins" → "load" is a list where an object belongs)"},
        {R"({"plugins": {"entries": 3}})", R"("plugins" → "entries" is a number where an object belongs)"},
        {R"({"plugins": {"entries": {"vidav": true}}})",
         R"("plugins" → "entries" → "vidav" is a true or false where an object belongs)"},
        {R"({"plugins": {"entries": {"vidav": {"hooks": ["all"]}}}})",
         R"("plugins" → "entries" → "vidav" → "hooks" is a list where an object belongs)"},
        // A null is the user's as much as any other value, as a null "hooks" is in every other agent's file.
        {R"({"plugins": {"load": {"paths": null}}})",
         R"("plugins" → "load" → "paths" is null where a list belongs)"},
        {R"({"plugins": null})", R"("plugins" is null where an object belongs)"},
        {R"({"plugins": {"load": {"paths": []}, "entries": null}})",
         R"("plugins" → "entries" is null where an object belongs)"},
    };
    const fs::path log = home.path() / "state" / "vidav.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        writeFile(openclawConfig(), c.json);
        fs::remove(log);
        Logger::setFile(log);
        const bool installed = ConfigInstaller::installOpenclawPlugin();
        Logger::setFile({});
        EXPECT_FALSE(installed);
        EXPECT_EQ(readFile(openclawConfig()), c.json);
        const std::string said = readFile(log);
        EXPECT_NE(said.find(openclawConfig().string() + " is left as it is: " + c.named), std::string::npos)
            << said;
        // Uninstalling takes out only a "vidav" entry, which is ours whatever it holds.
        if (std::string(c.json).find("vidav") == std::string::npos) {
            EXPECT_FALSE(ConfigInstaller::uninstallOpenclawPlugin());
            EXPECT_EQ(readFile(openclawConfig()), c.json);
        }
    }
}

// The probe says installed only when OpenClaw will load the plugin: copied and registered with its
// conversation hooks let through. Otherwise it says why, in the words the row shows.
TEST_F(AgentExtensionsTests, ThePluginReadsInstalledOnlyWhenItsRegistrationIsInPlaceAndSaysWhyNot) {
    const std::string folder = ConfigInstaller::openclawPluginDir();
    fs::create_directories(folder);
    const std::string path = openclawConfig().string();
    const struct {
        std::string json;
        std::string why;
    } cases[] = {
        {"{\n  // mine\n  \"plugins\": {},\n}\n",
         "OpenClaw's plugin is not registered and " + path +
             " is left as it is: it is not strict JSON (a comment or a trailing comma is not rewritten)"},
        {R"({"plugins": {"load": {"paths": "/opt/a"}}})",
         "OpenClaw's plugin is not registered and " + path +
             R"( is left as it is: "plugins" → "load" → "paths" is a text where a list belongs)"},
        // What an earlier install wrote: OpenClaw blocks the turn's prompt and end without the key.
        {R"({"plugins": {"load": {"paths": [")" + folder +
             R"("]}, "entries": {"vidav": {"enabled": true}}}})",
         "OpenClaw's plugin is not registered in " + path},
        {R"({"plugins": {"load": {"paths": []}, "entries": {"vidav": {"enabled": true,
            "hooks": {"allowConversationAccess": true}}}}})",
         "OpenClaw's plugin is not registered in " + path},
        {"", "OpenClaw's plugin is not registered in " + path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        for (const std::string_view name : ConfigInstaller::openclawPluginFiles)
            writeFile(folder + "/" + std::string(name), *ConfigInstaller::openclawPluginSource(name));
        writeFile(openclawConfig(), c.json);
        EXPECT_TRUE(ConfigInstaller::isOpenclawPluginCopied());
        EXPECT_FALSE(ConfigInstaller::isOpenclawPluginInstalled());
        EXPECT_EQ(ConfigInstaller::openclawRegistrationProblem().value_or("<none>"), c.why);
    }
    ASSERT_TRUE(ConfigInstaller::installOpenclawPlugin());
    EXPECT_TRUE(ConfigInstaller::isOpenclawPluginInstalled());
    EXPECT_EQ(ConfigInstaller::openclawRegistrationProblem(), std::nullopt);
    // Registered, but an older plugin in the folder: the copy is what is missing, not the registration.
    writeFile(folder + "/index.ts", "// Vidav OpenClaw plugin\n// version: v3\n");
    EXPECT_FALSE(ConfigInstaller::isOpenclawPluginInstalled());
    EXPECT_EQ(ConfigInstaller::openclawRegistrationProblem(), std::nullopt);
}

TEST_F(AgentExtensionsTests, TheRegistrationIsMergedIntoAnEditMadeBetweenOurReadAndOurWrite) {
    fs::create_directories(ConfigInstaller::openclawDir());
    writeFile(openclawConfig(), R"({"a": 1})");
    int writes = 0;
    AgentFile::setBeforeReplace([&](const fs::path& target) {
        if (target == openclawConfig() && writes++ == 0)
            writeFile(openclawConfig(), R"({"a": 1, "b": 2})");
    });
    const bool installed = ConfigInstaller::installOpenclawPlugin();
    AgentFile::setBeforeReplace(nullptr);
    ASSERT_TRUE(installed);
    const JSONValue root = JSONValue::parse(readFile(openclawConfig()));
    EXPECT_EQ(root["b"], 2);
    EXPECT_EQ(root["plugins"]["entries"]["vidav"]["enabled"], true);
}

TEST_F(AgentExtensionsTests, AConfigurationNestedTooDeeplyIsLeftAlone) {
    fs::create_directories(ConfigInstaller::openclawDir());
    const std::string deep =
        R"({"a": )" + std::string(kMaxJSONDepth + 8, '[') + std::string(kMaxJSONDepth + 8, ']') + "}";
    writeFile(openclawConfig(), deep);
    EXPECT_FALSE(ConfigInstaller::installOpenclawPlugin());
    EXPECT_EQ(readFile(openclawConfig()), deep);
    EXPECT_FALSE(ConfigInstaller::uninstallOpenclawPlugin());
    EXPECT_EQ(readFile(openclawConfig()), deep);
}

} // namespace
} // namespace vidav
