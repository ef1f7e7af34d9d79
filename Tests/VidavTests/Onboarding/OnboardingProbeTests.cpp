#include "../Installer/InstallerHome.h"
#include "Vidav/Installer/LaunchInstaller.h"
#include "Vidav/Onboarding/OnboardingProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

class OnboardingProbeTest : public testing::InstallerHome {
protected:
    OnboardingInventory probe() {
        return OnboardingProbe::probe({store.get(), [this] {
                                           ++desktopTests;
                                           return false;
                                       }});
    }
    static std::vector<std::string> sources(const std::vector<OnboardingAgent>& agents) {
        std::vector<std::string> listed;
        for (const OnboardingAgent& agent : agents)
            listed.push_back(agent.source);
        return listed;
    }

    int desktopTests = 0;
    // Codex found on the PATH would count as present: the probe sees an empty one.
    testing::ScopedVariable pathVariable{"PATH"};
};

TEST_F(OnboardingProbeTest, ListsWhatIsOnAndPresentAndCodexWheneverPresent) {
    disableEverything();
    ::setenv("PATH", path("empty-path").c_str(), 1);
    installNewClaude();
    for (const char* folder : {".claude", ".gemini", ".codex", ".mine", ".yours"})
        makeFolder(folder);
    // Cline is present but was never switched on: off by default.
    store->removeValue("cli_enabled_cline");
    makeFolder(".config/Code/User/globalStorage/saoudrizwan.claude-dev");
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "Mine", "mine", ".mine/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "Yours", "yours", ".yours/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "Gone", "gone", ".gone/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);
    for (const char* source : {"claude", "gemini", "mine", "gone"})
        enable(source);
    ASSERT_TRUE(LaunchInstaller::install());

    const OnboardingInventory installed = probe();
    EXPECT_EQ(desktopTests, 1);
    EXPECT_EQ(sources(installed.agents), (std::vector<std::string>{"claude", "codex", "gemini", "mine"}));
    EXPECT_EQ(sources(installed.connectedAgents()), (std::vector<std::string>{"claude", "gemini", "mine"}));
    ASSERT_TRUE(installed.codex());
    EXPECT_EQ(*installed.codex(), (OnboardingAgent{"codex", "Codex", true, false, false}));
    for (const OnboardingAgent& agent : installed.agents)
        EXPECT_TRUE(agent.detected) << agent.source;
    EXPECT_TRUE(OnboardingProbe::usageBridgeRow(installed, true, false));

    // Someone took Gemini's hooks out: still listed, no longer connected.
    write(".gemini/settings.json", "{}\n");
    const OnboardingInventory removed = probe();
    EXPECT_EQ(desktopTests, 2);
    EXPECT_EQ(sources(removed.agents), (std::vector<std::string>{"claude", "codex", "gemini", "mine"}));
    EXPECT_EQ(sources(removed.connectedAgents()), (std::vector<std::string>{"claude", "mine"}));

    // Codex switched on but gone from this machine, and Claude Code off: neither is listed, and the bridge
    // is offered to nobody.
    enable("codex");
    enable("claude", false);
    fs::remove_all(path(".codex"));
    const OnboardingInventory later = probe();
    EXPECT_EQ(sources(later.agents), (std::vector<std::string>{"gemini", "mine"}));
    EXPECT_FALSE(later.codex());
    EXPECT_FALSE(OnboardingProbe::usageBridgeRow(later, true, true));
}

TEST_F(OnboardingProbeTest, AnEmptyMachineGivesAnEmptyInventory) {
    disableEverything();
    ::setenv("PATH", path("empty-path").c_str(), 1);
    const OnboardingInventory inventory = probe();
    EXPECT_TRUE(inventory.agents.empty());
    EXPECT_FALSE(inventory.codex());
    EXPECT_EQ(desktopTests, 1);
}

TEST(OnboardingUsageBridgeRow, OfferedOnlyWithClaudeCodeConnected) {
    const OnboardingAgent claude{"claude", "Claude Code", true, true, true};
    const OnboardingAgent claudeOff{"claude", "Claude Code", true, false, false};
    const OnboardingAgent similar{"claude-internal", "Other", true, true, true};
    EXPECT_EQ(OnboardingProbe::usageBridgeRow(OnboardingInventory{{claude}}, true, true),
              (OnboardingUsageBridge{true, true, std::nullopt}));
    EXPECT_EQ(OnboardingProbe::usageBridgeRow(OnboardingInventory{{similar, claude}}, false, false),
              (OnboardingUsageBridge{false, false, std::nullopt}));
    EXPECT_FALSE(OnboardingProbe::usageBridgeRow(OnboardingInventory{{claudeOff, similar}}, true, true));
    EXPECT_FALSE(OnboardingProbe::usageBridgeRow(OnboardingInventory{}, true, true));
}

} // namespace
} // namespace vidav
