#include "Vidav/Settings/SettingsManager.h"

#include "TestSupport.h"
#include "Vidav/Shell/AppVersion.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vidav {
namespace {

class SettingsManagerTests : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(FileSettingsBackend::standardPath().parent_path());
        store = std::make_shared<FileSettingsBackend>(FileSettingsBackend::standardPath());
        SettingsStore::setDefaultsOverride(store);
        SettingsManager::registerDefaults(*store);
    }
    void TearDown() override {
        SettingsStore::setDefaultsOverride(nullptr);
        std::filesystem::remove_all(FileSettingsBackend::standardPath().parent_path());
    }

    std::shared_ptr<FileSettingsBackend> store;
    SettingsManager& settings = SettingsManager::shared();
};

TEST_F(SettingsManagerTests, AFreshStoreReadsEveryDefaultAndRegisteringWritesNothing) {
    const JSONValue& defaults = SettingsManager::registeredDefaults();
    ASSERT_TRUE(defaults.is_object());
    ASSERT_FALSE(defaults.empty());
    for (const auto& [key, value] : defaults.items()) {
        SCOPED_TRACE(key);
        const auto read = store->value(key);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, value);
        EXPECT_EQ(read->type(), value.type()) << "read back with the type it was registered with";
        EXPECT_EQ(store->storedValue(key), std::nullopt) << "a default is not a stored value";
    }
    EXPECT_FALSE(std::filesystem::exists(FileSettingsBackend::standardPath()));

    // The typed accessors read their own keys, falling back to what was registered.
    EXPECT_EQ(settings.sessionTimeout(), defaults.at("sessionTimeout").get<int>());
    EXPECT_EQ(settings.customNotchHeight(), defaults.at("customNotchHeight").get<double>());
    EXPECT_EQ(settings.displayChoice(), defaults.at("displayChoice").get<std::string>());
    EXPECT_EQ(settings.avoidMenuBarIcons(), defaults.at("avoidMenuBarIcons").get<bool>());
    EXPECT_EQ(settings.claudeConfigDir(), defaults.at("claude_config_dir").get<std::string>());
}

TEST_F(SettingsManagerTests, AUserValueWinsAndSurvivesARestart) {
    settings.setSessionTimeout(45);
    settings.setClaudeConfigDir("/opt/claude");
    settings.setHideInFullscreen(false);

    auto restarted = std::make_shared<FileSettingsBackend>(FileSettingsBackend::standardPath());
    SettingsStore::setDefaultsOverride(restarted);
    SettingsManager::registerDefaults(*restarted);
    EXPECT_EQ(settings.sessionTimeout(), 45);
    EXPECT_EQ(restarted->string("claude_config_dir"), "/opt/claude");
    EXPECT_FALSE(settings.hideInFullscreen());
    EXPECT_EQ(restarted->storedValue("quietHoursStart"), std::nullopt);
}

TEST_F(SettingsManagerTests, AutoApproveToolsSplitsAtEveryCommaWithoutTrimming) {
    const struct {
        const char* stored;
        std::set<std::string> tools;
    } cases[] = {
        {"", {}},    {",Bash,,Read,", {"Bash", "Read"}}, {" Bash", {" Bash"}}, {"Bash,Bash", {"Bash"}},
        {",,,", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.stored);
        store->setValue("autoApproveTools", each.stored);
        EXPECT_EQ(settings.autoApproveTools(), each.tools);
    }
    EXPECT_FALSE(settings.autoApproveTools().contains("Bash")) << "\" Bash\" never matches Bash";

    settings.setAutoApproveTools({"Read", "Bash"});
    EXPECT_EQ(settings.autoApproveTools(), (std::set<std::string>{"Bash", "Read"}));
}

TEST_F(SettingsManagerTests, OnlyAnExactRawValueChangesTheHeightMode) {
    const struct {
        JSONValue stored;
        NotchHeightMode mode;
    } cases[] = {
        {"matchNotch", NotchHeightMode::matchNotch},
        {"matchMenuBar", NotchHeightMode::matchMenuBar},
        {"custom", NotchHeightMode::custom},
        {"Custom", NotchHeightMode::matchNotch},
        {"MATCHMENUBAR", NotchHeightMode::matchNotch},
        {"tall", NotchHeightMode::matchNotch},
        {3, NotchHeightMode::matchNotch},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.stored.dump());
        store->setValue("notchHeightMode", each.stored);
        EXPECT_EQ(settings.notchHeightMode(), each.mode);
    }
    store->removeValue("notchHeightMode");
    EXPECT_EQ(settings.notchHeightMode(), NotchHeightMode::matchNotch);

    for (auto mode : {NotchHeightMode::matchNotch, NotchHeightMode::matchMenuBar, NotchHeightMode::custom}) {
        settings.setNotchHeightMode(mode);
        EXPECT_EQ(settings.notchHeightMode(), mode);
        EXPECT_EQ(enumFromRaw<NotchHeightMode>(rawValue(mode)), mode);
    }
}

TEST_F(SettingsManagerTests, AValueOfAnotherTypeReadsAsZero) {
    store->setValue("sessionTimeout", "ninety");
    store->setValue("smartSuppress", 1);
    EXPECT_EQ(settings.sessionTimeout(), 0);
    EXPECT_FALSE(settings.smartSuppress());
}

TEST_F(SettingsManagerTests, LaunchAtLoginReadsTheAutostartEntry) {
    const auto entry = SettingsManager::autostartEntryPath();
    std::filesystem::remove_all(entry.parent_path());
    EXPECT_FALSE(settings.launchAtLogin());

    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_NE(testing::readFile(entry).find("Exec="), std::string::npos);
    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(settings.launchAtLogin());

    // A folder that cannot be made: the switch reads off, and nothing is thrown.
    std::filesystem::remove_all(entry.parent_path());
    testing::writeFile(entry.parent_path(), "not a folder");
    settings.setLaunchAtLogin(true);
    EXPECT_FALSE(settings.launchAtLogin());
    std::filesystem::remove(entry.parent_path());
}

TEST_F(SettingsManagerTests, AnAutostartEntryHiddenInItsMainGroupDoesNotLaunch) {
    struct Case {
        const char* entry;
        bool hidden;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden = true \r\nExec=vidav", true},
        {"[Desktop Entry]\nHidden=false\n", false},
        {"[Desktop Entry]\nHidden=True\n", false},
        {"[Desktop Entry]\n# Hidden=true\nX-Hidden=true\n", false},
        {"[Desktop Entry]\nExec=vidav\n[Desktop Action quiet]\nHidden=true\n", false},
        {"", false},
    };
    const auto entry = SettingsManager::autostartEntryPath();
    std::filesystem::create_directories(entry.parent_path());
    for (const Case& each : cases) {
        SCOPED_TRACE(each.entry);
        EXPECT_EQ(SettingsManager::autostartEntryHidden(each.entry), each.hidden);
        testing::writeFile(entry, each.entry);
        EXPECT_EQ(settings.launchAtLogin(), !each.hidden);
    }
    // Switching on replaces a hidden entry with one that launches.
    testing::writeFile(entry, cases[0].entry);
    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

/// The program an autostart entry's "Exec=" runs, read back as a desktop would: the string's escapes, then
/// "%%", then the one quoted argument's.
std::string execProgram(const std::string& entry) {
    const auto start = entry.find("\nExec=") + 6;
    const std::string raw = entry.substr(start, entry.find('\n', start) - start);
    std::string unescaped;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            unescaped += next == 'n'   ? '\n'
                         : next == 't' ? '\t'
                         : next == 'r' ? '\r'
                         : next == 's' ? ' '
                                       : next;
        } else if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%') {
            unescaped += raw[++i];
        } else {
            unescaped += raw[i];
        }
    }
    EXPECT_TRUE(unescaped.size() >= 2 && unescaped.front() == '"' && unescaped.back() == '"') << raw;
    std::string program;
    for (std::size_t i = 1; i + 1 < unescaped.size(); ++i) {
        if (unescaped[i] == '\\')
            ++i;
        program += unescaped[i];
    }
    return program;
}

TEST(AutostartEntryTests, ExecNamesTheProgramThroughTheDesktopEscapesAndPassesTheValidator) {
    struct Row {
        std::string link;    // what /proc/self/exe shows
        std::string program; // what the entry must start
    };
    const Row rows[] = {
        {"/usr/bin/vidav", "/usr/bin/vidav"},
        {"/home/a b/.local/bin/vidav (deleted)", "/home/a b/.local/bin/vidav"},
        {"/opt/it's $HOME/`x`/\"q\"/back\\slash/100%/vidav",
         "/opt/it's $HOME/`x`/\"q\"/back\\slash/100%/vidav"},
        {"/tmp/tab\there/vidav", "/tmp/tab\there/vidav"},
    };
    testing::TemporaryDirectory folder("vidav-autostart");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        const std::string entry = SettingsManager::autostartEntry(row.link);
        EXPECT_EQ(execProgram(entry), row.program);
        const auto file = folder.path() / "vidav.desktop";
        testing::writeFile(file, entry);
        const std::string command = "desktop-file-validate '" + file.string() + "' > '" +
                                    (folder.path() / "validator.txt").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << testing::readFile(folder.path() / "validator.txt");
    }
}

TEST(AppVersionTests, AMissingEntryFallsBack) {
    EXPECT_EQ(AppVersion::orFallback(std::nullopt, "1.0"), "1.0");
    EXPECT_EQ(AppVersion::orFallback("", "0"), "0");
    EXPECT_EQ(AppVersion::orFallback("2.3.1", "1.0"), "2.3.1");
    EXPECT_FALSE(AppVersion::current().empty());
    EXPECT_FALSE(AppVersion::build().empty());
}

} // namespace
} // namespace vidav
