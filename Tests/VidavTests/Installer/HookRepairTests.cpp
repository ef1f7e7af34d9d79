#include "Vidav/Installer/HookRepair.h"

#include "InstallerHome.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/LaunchInstaller.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// One group of ours in Claude Code's shape.
constexpr std::string_view ourClaudeGroup =
    R"({"matcher": "", "hooks": [{"type": "command", "command": "~/.vidav/vidav-hook.sh"}]})";

class HookRepairTests : public testing::InstallerHome {
protected:
    std::vector<std::string> repair() { return ConfigInstaller::verifyAndRepair(*store); }

    /// Every agent switched on whose folder the test makes, and installed.
    void makeHealthyHome() {
        disableEverything();
        installNewClaude();
        const std::map<std::string, std::string> folders{{"claude", ".claude"},
                                                         {"codex", ".codex"},
                                                         {"gemini", ".gemini"},
                                                         {"cursor", ".cursor"},
                                                         {"qwen", ".qwen"},
                                                         {"copilot", ".copilot"},
                                                         {"kimi", ".kimi"},
                                                         {"cline", "Documents/Cline"},
                                                         {"openclaw", ".openclaw"},
                                                         {"traecli", ".trae"},
                                                         {"hermes", ".hermes"},
                                                         {"zcode", ".zcode"},
                                                         {"pi", ".pi/agent"},
                                                         {"omp", ".omp/agent"},
                                                         {"opencode", ".config/opencode"},
                                                         {"droid", ".factory"},
                                                         {"kiro", ".kiro"},
                                                         {"mine", ".mine"}};
        ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "Mine", "mine", ".mine/settings.json",
                                                  HookFormat::claude, "hooks")
                        .ok);
        for (const auto& [source, folder] : folders) {
            makeFolder(folder);
            enable(source);
        }
        write(".hermes/config.yaml", "model: x\n");
        write(".trae/traecli.yaml", "model: x\n");
        ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    }
};

TEST_F(HookRepairTests, WithNothingEnabledItTouchesNothing) {
    disableEverything();
    EXPECT_TRUE(repair().empty());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(HookRepairTests, PartialClaudeHooksAreTheUsersChoiceAndStayUntouched) {
    disableEverything();
    enable("claude");
    makeFolder(".vidav");
    const std::string partial = "{\"hooks\": {\"Stop\": [" + std::string(ourClaudeGroup) + "]}}";
    write(".claude/settings.json", partial);

    EXPECT_TRUE(repair().empty());
    EXPECT_EQ(readFile(path(".claude/settings.json")), partial);
    EXPECT_TRUE(fs::exists(path(".vidav/vidav-hook.sh"))) << "the shared files are refreshed all the same";
}

TEST_F(HookRepairTests, AStaleAsyncKeyIsRewrittenAndListed) {
    disableEverything();
    enable("claude");
    installNewClaude();
    ASSERT_TRUE(ConfigInstaller::installClaudeHooks(row("claude")));
    JSONValue settings = json(".claude/settings.json");
    settings["hooks"]["Stop"][0]["hooks"][0]["async"] = true;
    write(".claude/settings.json", *ConfigInstaller::prettyJSON(settings));
    ASSERT_FALSE(ConfigInstaller::isHooksInstalled(row("claude")));
    ASSERT_FALSE(ConfigInstaller::shouldPreservePartialHooks(row("claude")));

    EXPECT_EQ(repair(), std::vector<std::string>{"Claude Code"});
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("claude")));
    EXPECT_TRUE(repair().empty());
}

TEST_F(HookRepairTests, AnEnabledAgentWithoutItsFolderIsSkipped) {
    disableEverything();
    enable("gemini");
    enable("copilot");
    EXPECT_TRUE(repair().empty());
    EXPECT_FALSE(fs::exists(path(".gemini")));
    EXPECT_FALSE(fs::exists(path(".copilot")));

    makeFolder(".gemini");
    EXPECT_EQ(repair(), std::vector<std::string>{"Gemini"});
    EXPECT_TRUE(ConfigInstaller::isInstalled("gemini"));
}

TEST_F(HookRepairTests, CodexWithItsFeatureSwitchedOffIsReconnectedAndListed) {
    disableEverything();
    enable("codex");
    makeFolder(".codex");
    ASSERT_TRUE(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()));
    write(".codex/config.toml", "[profile]\nhooks = false\n");
    EXPECT_TRUE(ConfigInstaller::isInstalled("codex")) << "a hooks key outside [features] switches nothing";

    write(".codex/config.toml", "[features]\nhooks = false # mine\n");
    ASSERT_FALSE(ConfigInstaller::isInstalled("codex"));
    EXPECT_EQ(repair(), std::vector<std::string>{"Codex"});
    EXPECT_TRUE(ConfigInstaller::isInstalled("codex"));
    EXPECT_TRUE(repair().empty());
}

TEST_F(HookRepairTests, ClineAndOpenClawAreJudgedByTheirOwnProbesAndListedWhenRepaired) {
    disableEverything();
    enable("cline");
    enable("openclaw");
    makeFolder("Documents/Cline");
    makeFolder(".openclaw");

    EXPECT_EQ(repair(), (std::vector<std::string>{"Cline", "OpenClaw"}));
    EXPECT_TRUE(ConfigInstaller::isInstalled("cline"));
    EXPECT_TRUE(ConfigInstaller::isInstalled("openclaw"));
    EXPECT_TRUE(repair().empty());
}

TEST_F(HookRepairTests, TheLogLineJoinsTheNamesWithACommaAndASpace) {
    EXPECT_EQ(LaunchInstaller::repairLogLine({}), std::nullopt);
    EXPECT_EQ(LaunchInstaller::repairLogLine({"Claude Code"}), "Auto-repaired hooks for: Claude Code");
    EXPECT_EQ(LaunchInstaller::repairLogLine({"Claude Code", "Gemini", "OpenCode"}),
              "Auto-repaired hooks for: Claude Code, Gemini, OpenCode");
}

TEST_F(HookRepairTests, ProbesAnswerFalseForShapesThatAreNotOurs) {
    disableEverything();
    EXPECT_FALSE(ConfigInstaller::isInstalled("nosuchagent"));

    makeFolder(".gemini");
    ASSERT_TRUE(ConfigInstaller::installExternalHooks(row("gemini")));
    JSONValue settings = json(".gemini/settings.json");
    settings["hooks"]["SessionStart"].push_back(7);
    write(".gemini/settings.json", *ConfigInstaller::prettyJSON(settings));
    EXPECT_FALSE(ConfigInstaller::isHooksInstalled(row("gemini")));

    // A group of ours under an event Claude Code's row does not configure still counts as removable.
    write(".claude/settings.json", "{\"hooks\": {\"NotAnEvent\": [" + std::string(ourClaudeGroup) + "]}}");
    EXPECT_TRUE(ConfigInstaller::claudeHooksRemovable());
    EXPECT_FALSE(ConfigInstaller::shouldPreservePartialHooks(row("claude")));
}

// Every directory under `root` but the install folder, watched for any change of content or entries.
class HomeWatch {
public:
    explicit HomeWatch(const fs::path& root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch(root);
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->path().filename() == ".vidav") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory() && !it->is_symlink())
                watch(it->path());
        }
    }
    ~HomeWatch() { ::close(fd_); }

    /// The paths written, created, moved or removed since the watch began.
    std::vector<std::string> changes() const {
        std::vector<std::string> paths;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (char* cursor = buffer; cursor < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(cursor);
                const std::string name = event->len ? event->name : "";
                if (name != ".vidav")
                    paths.push_back(folders_.at(event->wd) + "/" + name);
                cursor += sizeof(inotify_event) + event->len;
            }
        }
        return paths;
    }

private:
    void watch(const fs::path& folder) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                           IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                               IN_MOVED_FROM | IN_ATTRIB);
        ASSERT_GE(wd, 0) << folder;
        folders_[wd] = folder.string();
    }

    int fd_;
    std::map<int, std::string> folders_;
};

TEST_F(HookRepairTests, ARepairOfAHealthyHomeWritesNoAgentFile) {
    makeHealthyHome();
    ASSERT_TRUE(repair().empty());

    const HomeWatch watch(home.path());
    EXPECT_TRUE(repair().empty());
    EXPECT_EQ(watch.changes(), std::vector<std::string>{});
}

} // namespace
} // namespace vidav
