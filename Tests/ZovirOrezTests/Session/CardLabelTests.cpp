#include "ZovirOrez/Session/SessionSnapshot.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;

const TimePoint kT0 = time_point_cast<Duration>(sys_days{2026y / December / 17}) + hours{1};

class CardLabelTest : public ::testing::Test {
protected:
    void TearDown() override {
        setCustomCLIConfigsProvider([]() -> std::optional<std::string> { return std::nullopt; });
    }

    static SessionSnapshot session(std::string source = "claude") {
        SessionSnapshot record(kT0, testing::TestClock(kT0).clock());
        record.source = std::move(source);
        return record;
    }
};

TEST_F(CardLabelTest, SourceLabels) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"claude", "Claude"},
        {"codex", "Codex"},
        {"gemini", "Gemini"},
        {"cursor", "Cursor"},
        {"cursor-cli", "Cursor CLI"},
        {"trae", "Trae"},
        {"traecn", "Trae CN"},
        {"traecli", "Traecli"},
        {"qoder", "Qoder"},
        {"qoder-cli", "Qoder CLI"},
        {"qoderwork", "QoderWork"},
        {"droid", "Factory"},
        {"codebuddy", "CodeBuddy"},
        {"codybuddycn", "CodyBuddyCN"},
        {"stepfun", "StepFun"},
        {"opencode", "OpenCode"},
        {"antigravity", "AntiGravity"},
        {"google-antigravity", "Google Antigravity"},
        {"workbuddy", "WorkBuddy"},
        {"hermes", "Hermes"},
        {"openclaw", "OpenClaw"},
        {"qwen", "Qwen Code"},
        {"kimi", "Kimi Code CLI"},
        {"pi", "Pi"},
        {"kiro", "Kiro"},
        {"cline", "Cline"},
        {"zcode", "ZCode"},
        {"virare", "Virare"},
        {"claudechat", "Claude Chat"},
        // Not in the table: the platform's capitalised form.
        {"copilot", "Copilot"},
        {"my agent", "My Agent"},
        {"MYAGENT", "Myagent"},
    };
    for (const auto& [source, label] : cases)
        EXPECT_EQ(session(source).sourceLabel(), label) << source;
}

TEST_F(CardLabelTest, UserDefinedAgentNamesComeBeforeTheCapitalisedSource) {
    setCustomCLIConfigsProvider([]() -> std::optional<std::string> {
        return R"([{"name": "GitHub Copilot", "source": "copilot"}, {"name": "Mine", "source": " MyAgent "}])";
    });
    EXPECT_EQ(session("copilot").sourceLabel(), "GitHub Copilot");
    EXPECT_EQ(session("myagent").sourceLabel(), "Mine");
    EXPECT_EQ(session("MyAgent").sourceLabel(), "Myagent") << "found only under its stored source";
    EXPECT_EQ(session("claude").sourceLabel(), "Claude");
}

TEST_F(CardLabelTest, ShortModelNames) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {"", ""},
        {"claude-OPUS-4-1", "opus"},
        {"sonnet-haiku-mix", "sonnet"},
        {"claude-haiku-4-5-20251001", "haiku"},
        {"gemini-2.5-pro", "gemini"},
        {"gpt-5-codex", "codex"},
        {"o3", "o3"},
        {"gpt5mini", "gpt5mini"},
        {"gpt5minix", "gpt5mini"},
        {"gpt-5-verylongpiece", "gpt-5-ve"},
        {"model-", "model"},
        {"--", "--"},
    };
    for (const auto& [model, expected] : cases) {
        SessionSnapshot record = session();
        record.model = model;
        EXPECT_EQ(record.shortModelName(), expected) << model.value_or("<absent>");
    }
}

TEST_F(CardLabelTest, PlaceholderModelsAndModelChips) {
    EXPECT_TRUE(SessionSnapshot::isPlaceholderModel("<synthetic>"));
    EXPECT_TRUE(SessionSnapshot::isPlaceholderModel(" \t<synthetic>  "));
    EXPECT_FALSE(SessionSnapshot::isPlaceholderModel("<synthetic>\n"));
    EXPECT_FALSE(SessionSnapshot::isPlaceholderModel("claude-opus"));
    EXPECT_FALSE(SessionSnapshot::isPlaceholderModel(""));

    SessionSnapshot record = session("virare");
    EXPECT_TRUE(record.showsVirarePresenceChip());
    record.virareAuditDriven = true;
    EXPECT_FALSE(record.showsVirarePresenceChip());
    record.source = "codex";
    record.virareAuditDriven = false;
    EXPECT_FALSE(record.showsVirarePresenceChip());
}

TEST_F(CardLabelTest, TerminalNames) {
    struct Case {
        std::optional<std::string> bundle;
        std::optional<std::string> termApp;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "ghostty", "Ghostty"},
        {std::nullopt, "Ghostty.app", "Ghostty.app"},
        {std::nullopt, "iTerm.app", "iTerm2"},
        {std::nullopt, "Apple_Terminal", "Terminal"},
        {std::nullopt, "tmux", "tmux"},
        {std::nullopt, "cmux-terminal", "cmux"},
        {"com.mitchellh.ghostty", "iTerm.app", "Ghostty"},
        {"com.googlecode.iterm2", std::nullopt, "iTerm2"},
        {"dev.warp.Warp-Stable", std::nullopt, "Warp"},
        {"com.microsoft.VSCode", std::nullopt, "VS Code"},
        {"com.vscodium", std::nullopt, "VS Code"},
        {"com.jetbrains.pycharm", std::nullopt, "PyCharm"},
        {"com.jetbrains.intellij.ce", std::nullopt, "IDEA"},
        {"com.jetbrains.fleet", std::nullopt, "JetBrains"},
        {"dev.zed.Zed", std::nullopt, "Zed"},
        {"com.apple.dt.Xcode", std::nullopt, "Xcode"},
        {"com.panic.Nova", std::nullopt, "Nova"},
        {"com.google.android.studio", std::nullopt, "Android Studio"},
        {"com.openai.codex", std::nullopt, "Codex"},
        {"com.trae.app", std::nullopt, "Trae"},
        // No rule matches: the terminal application decides.
        {"org.example.unknown", "kitty", "Kitty"},
    };
    for (const Case& c : cases) {
        SessionSnapshot record = session();
        record.termBundleId = c.bundle;
        record.termApp = c.termApp;
        EXPECT_EQ(record.terminalName(), c.expected)
            << c.bundle.value_or("<none>") << " / " << c.termApp.value_or("<none>");
    }

    SessionSnapshot superset = session();
    superset.termBundleId = "org.example.unknown";
    superset.supersetPaneId = "p1";
    superset.termApp = "kitty";
    EXPECT_EQ(superset.terminalName(), "Superset");

    SessionSnapshot remote = session();
    remote.remoteHostId = "h1";
    remote.remoteHostName = "  ";
    remote.termApp = "kitty";
    EXPECT_EQ(remote.terminalName(), "Remote");
    remote.remoteHostName = " buildbox ";
    EXPECT_EQ(remote.terminalName(), "buildbox");
    remote.remoteHostId = " ";
    EXPECT_EQ(remote.terminalName(), "Kitty");
}

TEST_F(CardLabelTest, IDETerminals) {
    const std::vector<std::tuple<std::string, std::optional<std::string>, bool>> cases{
        {"claude", std::nullopt, false},
        {"claude", "com.anthropic.claudefordesktop", false},
        {"codex", "com.anthropic.claudefordesktop", true},
        {"claude", "com.microsoft.VSCode", true},
        {"claude", "com.exafunction.windsurf", true},
        {"claude", "com.codeium.app", true},
        {"claude", "com.mitchellh.ghostty", false},
        {"trae", "com.trae.app", false},
        {"claude", "com.trae.app", true},
    };
    for (const auto& [source, bundle, ide] : cases) {
        SessionSnapshot record = session(source);
        record.termBundleId = bundle;
        EXPECT_EQ(record.isIDETerminal(), ide) << source << " in " << bundle.value_or("<none>");
    }
}

TEST_F(CardLabelTest, Subtitles) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {"/a/b/c", "b/c"}, {"/a/b/c/", "b/c"}, {"/", "/"}, {"/tmp", "/tmp"}, {"relative/dir", "relative/dir"},
    };
    for (const auto& [cwd, expected] : cases) {
        SessionSnapshot record = session();
        record.cwd = cwd;
        EXPECT_EQ(record.subtitle(), expected) << *cwd;
    }

    SessionSnapshot remote = session();
    remote.cwd = "/srv/app/web";
    remote.remoteHostName = " box ";
    EXPECT_EQ(remote.subtitle(), "app/web \u00B7 box");
    remote.cwd.reset();
    EXPECT_EQ(remote.subtitle(), "box");
    remote.remoteHostName = " ";
    EXPECT_EQ(remote.subtitle(), std::nullopt);
    remote.model = "o3";
    EXPECT_EQ(remote.subtitle(), "o3");
}

} // namespace
} // namespace vidav
