// Every case of the shared table through the local installer, for every agent whose file is of the case's
// kind: install, install again, switch the agent off, each through the same door the settings use.
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/OpencodePlugin.h"

#include "InstallerHome.h"
#include "RoundTripCases.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

struct LocalRoundTripAgent {
    std::string source;
    std::string kind;
    std::function<std::string()> path; // asked after the agent's folder exists
};

// The agents whose configuration is the user's own file. Copilot's and Kiro's files are ours alone.
std::vector<LocalRoundTripAgent> localRoundTripAgents() {
    std::vector<LocalRoundTripAgent> agents;
    for (const CLIConfig& cli : ConfigInstaller::builtInCLIs()) {
        switch (cli.format) {
        case HookFormat::claude:
        case HookFormat::nested:
        case HookFormat::flat:
        case HookFormat::traeIDE:
        case HookFormat::antigravityNamed:
        case HookFormat::zcode:
            agents.push_back({cli.source, "json", [source = cli.source] {
                                  return ConfigInstaller::builtInCLI(source)->fullPath();
                              }});
            break;
        default:
            break;
        }
    }
    agents.push_back({"opencode", "jsonc", [] { return ConfigInstaller::opencodeConfigPathJsonc(); }});
    agents.push_back({"codex", "toml", [] { return ConfigInstaller::codexHome() + "/config.toml"; }});
    agents.push_back({"kimi", "toml", [] { return ConfigInstaller::homeDir() + "/.kimi-code/config.toml"; }});
    agents.push_back({"hermes", "yaml", [] { return ConfigInstaller::hermesConfigPath(); }});
    agents.push_back({"traecli", "yaml", [] { return ConfigInstaller::traecliConfigPath(); }});
    return agents;
}

class InstallerRoundTripTests : public InstallerHome {
protected:
    /// An empty home and settings store for the next agent.
    void freshHome() {
        for (const auto& entry : fs::directory_iterator(home.path()))
            fs::remove_all(entry.path());
        store = std::make_shared<InMemorySettingsBackend>();
        SettingsStore::setDefaultsOverride(store);
        ClaudeConfigPaths::invalidateCache();
        ConfigInstaller::resetClaudeVersionCache();
        disableEverything();
        installNewClaude();
    }
};

TEST_F(InstallerRoundTripTests, EveryCaseComesBackAsTheUserWroteIt) {
    const std::vector<std::string> ours{"vidav-bridge", "vidav-hook.sh", "/plugins/vidav.js"};
    int runs = 0;
    for (const RoundTripCase& c : roundTripCases()) {
        for (const LocalRoundTripAgent& agent : localRoundTripAgents()) {
            if (agent.kind != c.kind || !c.appliesTo(agent.source))
                continue;
            SCOPED_TRACE(c.name + " / " + agent.source);
            ++runs;
            freshHome();
            const fs::path file = agent.path();
            const fs::path bytes = placeRoundTripFile(c, file, home.path());
            const auto linkTarget = c.link ? fs::read_symlink(file) : fs::path();

            const bool installed = ConfigInstaller::setEnabled(agent.source, true, SettingsStore::defaults());
            if (!c.placed) {
                EXPECT_FALSE(installed) << "a layout no entry can be placed in is refused";
                EXPECT_EQ(readFile(bytes), c.before) << "and nothing is written";
                continue;
            }
            ASSERT_TRUE(installed);
            const std::string after = readFile(bytes);
            EXPECT_EQ(judgeRoundTrip(c, after, ours), "ok") << after;
            if (c.link) {
                EXPECT_TRUE(fs::is_symlink(file)) << "the link stays a link";
                EXPECT_EQ(fs::read_symlink(file), linkTarget);
            }

            const auto written = fs::last_write_time(bytes);
            ASSERT_TRUE(ConfigInstaller::setEnabled(agent.source, true, SettingsStore::defaults()));
            EXPECT_EQ(readFile(bytes), after) << "a second install changes nothing";
            EXPECT_EQ(fs::last_write_time(bytes), written) << "and does not write the file again";

            EXPECT_EQ(ConfigInstaller::uninstall(*store, ConfigInstaller::allCLIs(*store),
                                                 path(".vidav").string(), {}, home.path().string()),
                      std::vector<ConfigInstaller::UninstallFailure>{});
            EXPECT_EQ(fs::is_symlink(file), c.link);
            const auto limit = c.knownLimits.find(agent.source);
            if (limit == c.knownLimits.end()) {
                EXPECT_EQ(readFile(bytes), c.before) << "the uninstall gives the user's bytes back";
                continue;
            }
            SCOPED_TRACE("known limit: " + limit->second);
            EXPECT_NE(readFile(bytes), c.before) << "a limit that no longer holds leaves the table";
            EXPECT_EQ(judgeRoundTrip(c, readFile(bytes), ours, true), "ok") << readFile(bytes);
        }
    }
    EXPECT_GE(runs, 100) << "every kind reaches its agents";
}

} // namespace
} // namespace vidav::testing
