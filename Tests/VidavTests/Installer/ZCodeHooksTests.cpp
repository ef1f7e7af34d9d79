#include "Vidav/Installer/ZCodeHooks.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class ZCodeHooksTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override { VidavHome::setCurrent(std::nullopt); }

    fs::path config() const { return home.path() / ".zcode/cli/config.json"; }
    void writeConfig(const std::string& text) const {
        fs::create_directories(config().parent_path());
        writeFile(config(), text);
    }
    JSONValue hooks() const { return ConfigInstaller::parseJSONText(readFile(config()))->at("hooks"); }
    std::string command() const {
        return VidavHome::current().standardizedPath + "/.vidav/vidav-bridge --source zcode";
    }
    JSONValue ourGroup(bool longTimeout = false) const {
        JSONValue handler = {{"type", "command"}, {"command", command()}};
        if (longTimeout)
            handler["timeout"] = 86400;
        return JSONValue{{"hooks", JSONValue::array({handler})}};
    }

    testing::TemporaryDirectory home{"vidav-zcode"};
};

TEST_F(ZCodeHooksTests, WithoutZCodeNothingIsCreated) {
    EXPECT_TRUE(ConfigInstaller::installZcodeHooks());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(ZCodeHooksTests, ANewFileHoldsOnlyHooksWithEveryEventAndOnlyTheLongTimeOut) {
    fs::create_directories(home.path() / ".zcode");
    ASSERT_TRUE(ConfigInstaller::installZcodeHooks());
    const JSONValue root = *ConfigInstaller::parseJSONText(readFile(config()));
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root["hooks"]["enabled"], true);
    const JSONValue events = root["hooks"]["events"];
    EXPECT_EQ(events.size(), 7u);
    for (auto it = events.begin(); it != events.end(); ++it)
        EXPECT_EQ(it.value(), JSONValue::array({ourGroup(it.key() == "PermissionRequest")})) << it.key();
    EXPECT_TRUE(ConfigInstaller::isZcodeHooksInstalled());
}

TEST_F(ZCodeHooksTests, TheUsersSwitchGroupsCommentsAndLayoutSurviveInstallAndUninstall) {
    const std::string original =
        "{\n  // my settings\n  \"model\":   \"glm\",\n  \"hooks\": {\"enabled\": false, "
        "\"events\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": "
        "\"say done\"}]}]}},\n  /* tail */ \"z\": [1, 2]\n}\n";
    writeConfig(original);
    ASSERT_TRUE(ConfigInstaller::installZcodeHooks());
    ASSERT_TRUE(ConfigInstaller::installZcodeHooks());
    const std::string installed = readFile(config());
    EXPECT_TRUE(installed.starts_with("{\n  // my settings\n  \"model\":   \"glm\",\n  \"hooks\": "))
        << installed;
    EXPECT_TRUE(installed.ends_with(",\n  /* tail */ \"z\": [1, 2]\n}\n")) << installed;
    EXPECT_EQ(hooks()["enabled"], false);
    const JSONValue stop = hooks()["events"]["Stop"];
    ASSERT_EQ(stop.size(), 2u);
    EXPECT_EQ(stop[0]["hooks"][0]["command"], "say done");
    EXPECT_EQ(stop[1], ourGroup());

    EXPECT_FALSE(ConfigInstaller::uninstallZcodeHooks());
    EXPECT_FALSE(ConfigInstaller::isZcodeHooksInstalled());
    const JSONValue after = hooks();
    EXPECT_EQ(after["enabled"], false);
    EXPECT_EQ(after["events"].size(), 1u);
    EXPECT_EQ(ConfigInstaller::stripJSONComments(readFile(config())).find("vidav"), std::string::npos);
    EXPECT_TRUE(readFile(config()).starts_with("{\n  // my settings\n  \"model\":   \"glm\",\n"));
}

TEST_F(ZCodeHooksTests, UninstallRemovesHooksOnlyWhenNothingButOursAndTheSwitchIsLeft) {
    struct Case {
        std::string hooks;
        bool hooksStays;
    };
    for (const Case& c :
         {Case{"{}", false}, Case{R"({"enabled": false})", false}, Case{R"({"other": 1})", true},
          Case{R"({"events": {"Stop": [{"hooks": [{"type": "command", "command": "mine"}]}]}})", true}}) {
        SCOPED_TRACE(c.hooks);
        writeConfig("{\"a\": 1, \"hooks\": " + c.hooks + "}\n");
        fs::create_directories(home.path() / ".zcode");
        ASSERT_TRUE(ConfigInstaller::installZcodeHooks());
        EXPECT_FALSE(ConfigInstaller::uninstallZcodeHooks());
        const JSONValue root = *ConfigInstaller::parseJSONText(readFile(config()));
        EXPECT_EQ(root.contains("hooks"), c.hooksStays);
        EXPECT_EQ(root["a"], 1);
        if (c.hooksStays) {
            EXPECT_TRUE(root["hooks"].contains("enabled"));
        }
    }
}

TEST_F(ZCodeHooksTests, FilesItCannotReadOrEditAreRefusedUntouched) {
    // Blanks only, a trailing comma, an array, bad UTF-8, and a key held twice (which the editor refuses).
    for (const std::string& bytes :
         {std::string(" \n"), std::string("{\"a\": 1,}"), std::string("[]"), std::string("{\"a\": \"\xFF\"}"),
          std::string("{\"hooks\": {}, \"hooks\": {}}")}) {
        SCOPED_TRACE(bytes);
        writeConfig(bytes);
        EXPECT_FALSE(ConfigInstaller::installZcodeHooks());
        EXPECT_EQ(readFile(config()), bytes);
        EXPECT_FALSE(ConfigInstaller::isZcodeHooksInstalled());
        // Only a file that cannot be read as text is reported: the others hold nothing of ours.
        EXPECT_EQ(ConfigInstaller::uninstallZcodeHooks().has_value(), !isValidUTF8(bytes));
        EXPECT_EQ(readFile(config()), bytes);
    }
    writeConfig("");
    EXPECT_TRUE(ConfigInstaller::installZcodeHooks());
}

TEST_F(ZCodeHooksTests, ABridgePathWithABlankIsQuoted) {
    testing::TemporaryDirectory spaced{"vidav zcode"};
    VidavHome::setCurrent(VidavHome(spaced.path().string()));
    EXPECT_TRUE(ConfigInstaller::zcodeInjectedCommand().starts_with("'" + spaced.path().string() +
                                                                    "/.vidav/vidav-bridge'"));
    EXPECT_TRUE(ConfigInstaller::zcodeInjectedCommand().ends_with(" --source zcode"));
}

} // namespace
} // namespace vidav
