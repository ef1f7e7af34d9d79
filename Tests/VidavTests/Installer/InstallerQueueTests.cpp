#include "Vidav/Installer/InstallerQueue.h"

#include "InstallerHome.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

class InstallerQueueTests : public testing::InstallerHome {
protected:
    ManualMainQueue mainQueue;
};

TEST_F(InstallerQueueTests, ResultsArriveOnTheThreadThatDrainsTheMainQueueInSubmissionOrder) {
    disableEverything();
    makeFolder(".gemini");
    InstallerQueue installer(mainQueue, SettingsStore::defaults());
    std::vector<std::string> order;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> threads;

    installer.setEnabled("gemini", true, [&](bool ok) {
        order.push_back(ok ? "on" : "on failed");
        threads.push_back(std::this_thread::get_id());
    });
    installer.verifyAndRepair([&](std::vector<std::string> repaired) {
        order.push_back("repaired " + std::to_string(repaired.size()));
        threads.push_back(std::this_thread::get_id());
    });
    installer.setEnabled("gemini", false, [&](bool ok) { order.push_back(ok ? "off" : "off failed"); });
    installer.waitUntilIdle();

    EXPECT_TRUE(order.empty()) << "nothing is delivered until the main queue runs";
    mainQueue.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"on", "repaired 0", "off"}));
    EXPECT_EQ(threads, (std::vector<std::thread::id>{mainThread, mainThread}));
    EXPECT_FALSE(ConfigInstaller::isInstalled("gemini"));
}

// A queue given a store of its own switches the agents there; the process-wide store keeps its value.
TEST_F(InstallerQueueTests, TheQueueSwitchesAgentsInTheStoreItIsGiven) {
    disableEverything();
    makeFolder(".gemini");
    InMemorySettingsBackend own;
    InstallerQueue installer(mainQueue, own);
    std::vector<bool> results;
    installer.setEnabled("gemini", true, [&](bool ok) { results.push_back(ok); });
    installer.setClaudeSessionsEnabled(false);
    installer.waitUntilIdle();
    mainQueue.runPending();

    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_TRUE(ConfigInstaller::isInstalled("gemini"));
    EXPECT_EQ(own.boolean("cli_enabled_gemini"), true);
    EXPECT_EQ(own.boolean("cli_enabled_claude"), false);
    EXPECT_EQ(store->boolean("cli_enabled_gemini"), false);
    EXPECT_EQ(store->boolean("cli_enabled_claude"), false) << "as disableEverything left it";
}

TEST_F(InstallerQueueTests, UninstallThroughTheQueueReportsItsFailuresOnTheMainThread) {
    disableEverything();
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "Mine", "mine", ".mine/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);
    enable("mine");
    makeFolder(".mine");
    testing::writeFile(path(".mine/settings.json"), "{\"hooks\": ");
    InstallerQueue installer(mainQueue, SettingsStore::defaults());
    std::optional<std::vector<ConfigInstaller::UninstallFailure>> failures;

    installer.uninstall({}, [&](auto result) { failures = std::move(result); });
    installer.waitUntilIdle();
    mainQueue.runPending();

    ASSERT_TRUE(failures);
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->front().cliName, "Mine");
    EXPECT_EQ(store->boolean("cli_enabled_mine"), false);
}

TEST_F(InstallerQueueTests, LaunchInstallAndStatusLineChainingStartedTogetherKeepBothEntries) {
    disableEverything();
    enable("claude");
    const std::string claudeDir = path(".claude").string();
    const std::string homePath = home.path().string();
    for (int round = 0; round < 40; ++round) {
        fs::remove_all(claudeDir);
        fs::remove(ConfigInstaller::statusLineStashPath(claudeDir, homePath));
        makeFolder(".claude");
        testing::writeFile(claudeDir + "/settings.json",
                           R"({"statusLine": {"type": "command", "command": "mine.sh"}})");
        {
            InstallerQueue installer(mainQueue, SettingsStore::defaults());
            std::thread launch([&] { installer.install(); });
            std::thread chain([&] { installer.chainNewStatusLineDirs({claudeDir}); });
            launch.join();
            chain.join();
            installer.waitUntilIdle();
        }
        const JSONValue settings = json(".claude/settings.json");
        ASSERT_TRUE(settings.contains("hooks")) << "round " << round;
        ASSERT_TRUE(settings.contains("statusLine")) << "round " << round;
        ASSERT_NE(settings["statusLine"]["command"].get<std::string>().find("--statusline"),
                  std::string::npos)
            << "round " << round;
    }
    mainQueue.runPending();
}

} // namespace
} // namespace vidav
