#include "Vidav/Installer/OpencodePlugin.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/ShippedResources.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

class OpencodePluginTests : public ::testing::Test {
protected:
    void SetUp() override { VidavHome::setCurrent(VidavHome(home.path().string())); }
    void TearDown() override {
        VidavHome::setCurrent(std::nullopt);
        ShippedResources::setRootOverride(std::nullopt);
    }

    fs::path folder() const { return home.path() / ".config/opencode"; }
    std::string reference() const { return "file://" + ConfigInstaller::opencodePluginPath(); }
    std::vector<std::string> backups() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename().string().find(".vidav.bak.") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
    JSONValue plugins(const fs::path& file) const {
        return ConfigInstaller::parseJSONText(readFile(file))->at("plugin");
    }

    testing::TemporaryDirectory home{"vidav-opencode"};
};

TEST_F(OpencodePluginTests, WithoutOpenCodeNothingIsCreated) {
    EXPECT_TRUE(ConfigInstaller::installOpencodePlugin());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(OpencodePluginTests, ANewConfigurationHoldsTheSchemaAndOnlyOurReferenceWithoutABackup) {
    fs::create_directories(folder());
    ASSERT_TRUE(ConfigInstaller::installOpencodePlugin());
    const JSONValue root = JSONValue::parse(readFile(folder() / "opencode.json"));
    EXPECT_EQ(root["plugin"], JSONValue::array({reference()}));
    EXPECT_TRUE(root["$schema"].is_string());
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(readFile(ConfigInstaller::opencodePluginPath()), *ConfigInstaller::opencodePluginSource());
    EXPECT_TRUE(ConfigInstaller::isOpencodePluginInstalled());
}

TEST_F(OpencodePluginTests, AJSONCFileKeepsItsCommentsAndPluginsGetsOneReferenceAndOneBackup) {
    fs::create_directories(folder());
    const fs::path jsonc = folder() / "opencode.jsonc";
    const std::string original = "{\n  // my plugins\n  \"plugin\": [\"a-plugin\", \"FILE://" +
                                 home.path().string() +
                                 "/.CONFIG/OPENCODE/PLUGINS/VIDAV.JS\", 3],\n  \"theme\": \"x\"\n}\n";
    writeFile(jsonc, original);
    ::chmod(jsonc.c_str(), 0640);
    ASSERT_TRUE(ConfigInstaller::installOpencodePlugin());
    ASSERT_TRUE(ConfigInstaller::installOpencodePlugin());
    const std::string text = readFile(jsonc);
    EXPECT_NE(text.find("// my plugins"), std::string::npos);
    EXPECT_EQ(plugins(jsonc), JSONValue::parse(R"(["a-plugin", 3, ")" + reference() + "\"]"));
    EXPECT_TRUE(ConfigInstaller::parseJSONText(text)->contains("$schema"));
    EXPECT_FALSE(fs::exists(folder() / "opencode.json"));

    const auto names = backups();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("opencode.jsonc.vidav.bak.")) << names[0];
    EXPECT_EQ(names[0].size(), std::string("opencode.jsonc.vidav.bak.20260105T093000").size()) << names[0];
    EXPECT_EQ(readFile(folder() / names[0]), original);
    EXPECT_EQ(testing::fileMode(folder() / names[0]), 0640u);
}

TEST_F(OpencodePluginTests, TheOlderFileLosesOurReferenceAndUninstallCleansAllThree) {
    fs::create_directories(folder());
    const std::string ours = "\"" + reference() + "\"";
    writeFile(folder() / "config.json", "{\"plugin\": [" + ours + "], \"x\": 1}");
    ASSERT_TRUE(ConfigInstaller::installOpencodePlugin());
    EXPECT_EQ(JSONValue::parse(readFile(folder() / "config.json")), JSONValue::parse(R"({"x":1})"));

    writeFile(folder() / "opencode.jsonc", "{\"plugin\": [\"keep\", " + ours + "]}");
    writeFile(folder() / "config.json", "{\"plugin\": [" + ours + "]}");
    EXPECT_FALSE(ConfigInstaller::uninstallOpencodePlugin());
    EXPECT_FALSE(fs::exists(ConfigInstaller::opencodePluginPath()));
    EXPECT_EQ(plugins(folder() / "opencode.jsonc"), JSONValue::parse(R"(["keep"])"));
    EXPECT_FALSE(JSONValue::parse(readFile(folder() / "opencode.json")).contains("plugin"));
    EXPECT_EQ(JSONValue::parse(readFile(folder() / "config.json")), JSONValue::object());
}

TEST_F(OpencodePluginTests, ConfigurationsItCannotUseAreNotWritten) {
    fs::create_directories(folder());
    // A "plugin" that is not a list is the user's value: replacing it would lose it.
    for (const std::string& bytes : {std::string(" \n"), std::string("[1]"), std::string("{\"a\": 1,}"),
                                     std::string("{\"plugin\": \"./mine.js\"}")}) {
        SCOPED_TRACE(bytes);
        writeFile(folder() / "opencode.json", bytes);
        EXPECT_FALSE(ConfigInstaller::installOpencodePlugin());
        EXPECT_EQ(readFile(folder() / "opencode.json"), bytes);
    }
    ShippedResources::setRootOverride(home.path() / "no-resources");
    fs::remove(folder() / "opencode.json");
    EXPECT_FALSE(ConfigInstaller::installOpencodePlugin());
    EXPECT_FALSE(fs::exists(folder() / "opencode.json"));
}

TEST_F(OpencodePluginTests, TheProbeLooksInOrderAndWantsTheCurrentVersion) {
    fs::create_directories(folder() / "plugins");
    const std::string ours = "\"" + reference() + "\"";
    writeFile(ConfigInstaller::opencodePluginPath(), "// version: v7\n");
    EXPECT_FALSE(ConfigInstaller::isOpencodePluginInstalled()); // no configuration names it

    writeFile(folder() / "opencode.json", "{\"plugin\": [" + ours + "]}");
    EXPECT_TRUE(ConfigInstaller::isOpencodePluginInstalled());
    writeFile(folder() / "opencode.jsonc", "{\"plugin\": []}"); // jsonc first, then json
    EXPECT_TRUE(ConfigInstaller::isOpencodePluginInstalled());
    writeFile(folder() / "opencode.jsonc", "{ unparseable");
    EXPECT_TRUE(ConfigInstaller::isOpencodePluginInstalled());
    writeFile(folder() / "opencode.jsonc", "{}");
    writeFile(ConfigInstaller::opencodePluginPath(), "// version: v6\n");
    EXPECT_FALSE(ConfigInstaller::isOpencodePluginInstalled());
    fs::remove(folder() / "opencode.json");
    writeFile(folder() / "config.json", "{\"plugin\": [" + ours + "]}");
    writeFile(ConfigInstaller::opencodePluginPath(), "// version: v7\n");
    EXPECT_TRUE(ConfigInstaller::isOpencodePluginInstalled());
}

TEST_F(OpencodePluginTests, AnEditMadeBetweenOurReadAndOurWriteIsKept) {
    fs::create_directories(folder());
    const fs::path config = folder() / "opencode.json";
    writeFile(config, "{\n  \"plugin\": [\"a\"]\n}\n");
    // The user's editor saves while the install writes its backup and merged text.
    int writes = 0;
    AgentFile::setBeforeReplace([&](const fs::path& target) {
        if (target == config && writes++ == 0)
            writeFile(config, "{\n  \"plugin\": [\"a\", \"b\"],\n  \"theme\": \"mine\"\n}\n");
    });
    const bool installed = ConfigInstaller::installOpencodePlugin();
    AgentFile::setBeforeReplace(nullptr);
    ASSERT_TRUE(installed);
    const JSONValue root = *ConfigInstaller::parseJSONText(readFile(config));
    EXPECT_EQ(root["theme"], "mine");
    EXPECT_EQ(root["plugin"], JSONValue::parse(R"(["a", "b", ")" + reference() + "\"]"));
}

} // namespace
} // namespace vidav
