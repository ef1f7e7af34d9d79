#include "ZovirOrez/Agents/CLIProcessResolver.h"

#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidav {
namespace {

using Ancestry = std::vector<AncestorProcess>;

AncestorProcess process(std::int32_t pid, std::optional<std::string> path) {
    return {pid, std::move(path)};
}

TEST(CLIProcessResolver, PathTests) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> source;
        bool matches;
    };
    const Case cases[] = {
        {"/Users/a/.local/bin/claude", "claude", true},
        {"/usr/local/bin/claude-code", "claude", false},
        {"/usr/bin/node /x/claude --flag", "claude", true},
        {"/opt/homebrew/bin/CODEX", "codex", true},
        {"/opt/homebrew/bin/codex", " Codex ", true},
        {"/usr/bin/codex-tui", "codex", false},
        {"/usr/local/bin/gemini", "gemini", true},
        {"/usr/local/bin/qwen-code", "qwen", true},
        {"/usr/local/bin/qwen-code --yolo", "qwen-code", true},
        {"/usr/local/bin/coco", "traecli", true},
        {"/usr/local/bin/traecli", "trae-cli-typo", false},
        {"/home/u/.local/bin/cursor-agent", "Cursor-Agent", true},
        {"/home/u/.cursor/versions/1.0/cursor-agent-linux", "cursor-cli", true},
        {"/usr/lib/node_modules/@qoder-ai/qodercli/bin/run", "qoder-cli", true},
        {"/usr/local/bin/qodercli", "qodercli", true},
        {"/usr/local/bin/agy", "google-antigravity", true},
        {"/opt/google-antigravity/bin/main", "agy", true},
        // Any other source: "/" + name ending the path or followed by a blank, "-", "_" or ".".
        {"/usr/bin/opencode", "opencode", true},
        {"/home/u/.opencode/bin/opencode-linux-x64", "opencode", true},
        {"/usr/lib/droid.js", "droid", true},
        {"/usr/bin/droid_v2", "factory", true},
        {"/home/pi/.local/bin/pi", "pi", true},
        {"/opt/homebrew/bin/pip3", "pi", false},
        {"/home/pi/.local/bin/node", "pi", false},
        {"/usr/bin/opencoder", "opencode", false},
        // Unknown or absent sources match nothing.
        {"/usr/bin/claude", std::nullopt, false},
        {"/usr/bin/claude", "claude-code", false},
        {"/usr/bin/claude", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLIProcessResolver::sourceMatchesExecutablePath(c.path, c.source), c.matches)
            << c.path << " as " << (c.source ? std::string(*c.source) : "<absent>");
}

TEST(CLIProcessResolver, RecognisesClaudeCodesNativeExecutable) {
    struct Case {
        std::string_view path;
        bool isClaude;
    };
    const Case cases[] = {
        // npm's package, whichever manager installed it.
        {"/usr/lib/node_modules/@anthropic-ai/claude-code/bin/claude.exe", true},
        {"/home/u/.npm-global/lib/node_modules/@Anthropic-AI/Claude-Code/bin/Claude.exe", true},
        {"/home/u/p/node_modules/.pnpm/@anthropic-ai+claude-code@2.1.348/node_modules/@anthropic-ai/"
         "claude-code/bin/claude.exe",
         true},
        {"/home/u/.bun/install/global/node_modules/@anthropic-ai/claude-code/bin/claude.exe", true},
        // The platform package's binary, started by the package's fallback wrapper.
        {"/usr/lib/node_modules/@anthropic-ai/claude-code-linux-x64/claude", true},
        // The installer's store: one file per version.
        {"/home/u/.local/share/claude/versions/2.1.348", true},
        {"/Users/u/.local/share/claude/versions/2.2.0-beta.1", true},
        {"/opt/claude/versions/10.0.0+build.7", true},
        // Near misses.
        {"/mnt/c/Users/u/AppData/Local/AnthropicClaude/app-0.9.3/claude.exe", false}, // the desktop chat app
        {"/home/u/bin/claude.exe", false}, // the name alone, outside the package
        {"/usr/lib/node_modules/@someone/claude-code/bin/claude.exe", false},
        {"/usr/lib/node_modules/@anthropic-ai/claude-code/bin/claude.exe.old", false},
        {"/usr/lib/node_modules/@anthropic-ai/claude-code/cli-wrapper.cjs", false},
        {"/home/u/.local/share/nvm/versions/node/v20.1.0/bin/node", false}, // other programs' stores
        {"/home/u/.local/share/other/versions/2.1.348", false},
        {"/home/u/.local/share/claude-desktop/versions/1.0.0", false},
        {"/home/u/.local/share/claude/versions/latest", false},
        {"/home/u/.local/share/claude/versions/", false},
        {"/home/u/.local/share/claude/versions/2.1.348/helper", false},
        {"/home/u/.local/share/claude/versions/v2.1.348", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLIProcessResolver::sourceMatchesExecutablePath(c.path, "claude"), c.isClaude) << c.path;
        EXPECT_EQ(CLIProcessResolver::inferSource(
                      Ancestry{process(10, "/bin/sh"), process(11, std::string(c.path))}),
                  c.isClaude ? std::optional<std::string>("claude") : std::nullopt)
            << c.path;
        // The same table finds Claude's processes without a hook; there only the native builds count, as
        // written, not a command that happens to be called "claude".
        const bool asWritten = c.path.find("Claude") == std::string_view::npos;
        EXPECT_EQ(CLIProcessResolver::isClaudeCodeBuild(c.path),
                  c.isClaude && asWritten && !c.path.ends_with("/claude"))
            << c.path;
    }
}

TEST(CLIProcessResolver, FollowsANativeClaudeCodeProcessOutOfItsHookShell) {
    const Ancestry hook{process(300, "/bin/sh"), process(200, "/home/u/.local/share/claude/versions/2.1.348"),
                        process(100, "/usr/bin/bash"), process(1, "/sbin/init")};
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(300, "claude", hook), 200);
    EXPECT_EQ(CLIProcessResolver::resolvedSessionPID(300, "claude", hook), 200);
    const Ancestry nested{process(300, "/bin/sh"),
                          process(200, "/usr/lib/node_modules/@anthropic-ai/claude-code/bin/claude.exe"),
                          process(150, "/bin/sh"),
                          process(100, "/usr/lib/node_modules/@anthropic-ai/claude-code/bin/claude.exe")};
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(300, "claude", nested), 200);
    EXPECT_EQ(CLIProcessResolver::resolvedSessionPID(300, "claude", nested), 100);
}

TEST(CLIProcessResolver, UserDefinedSourcesUseTheGeneralRule) {
    setCustomCLIConfigsProvider([] { return std::optional<std::string>(R"([{"source": "MyAgent"}])"); });
    EXPECT_TRUE(CLIProcessResolver::sourceMatchesExecutablePath("/opt/MyAgent/bin/myagent", "myagent"));
    EXPECT_FALSE(CLIProcessResolver::sourceMatchesExecutablePath("/opt/bin/myagentd", "myagent"));
    EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{process(1, "/opt/bin/myagent")}), std::nullopt)
        << "only built-in sources are inferred";
    setCustomCLIConfigsProvider([] { return std::optional<std::string>(); });
}

TEST(CLIProcessResolver, InfersTheNearestAgent) {
    EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{
                  process(10, "/bin/zsh"), process(11, "/usr/local/bin/codex"), process(1, "/sbin/init")}),
              "codex");
    EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{process(10, "/bin/zsh"),
                                                       process(11, "/usr/local/bin/claude"),
                                                       process(12, "/usr/local/bin/codex")}),
              "claude")
        << "the nearer process wins whatever the candidate order";
    EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{process(10, "/home/u/cursor-agent/bin/claude")}),
              "cursor-cli")
        << "command-line variants are tried first within one path";
    EXPECT_EQ(CLIProcessResolver::inferSource(
                  Ancestry{process(10, std::nullopt), process(11, ""), process(12, "/usr/bin/gemini")}),
              "gemini");
    EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{}), std::nullopt);
    EXPECT_EQ(CLIProcessResolver::inferSource(
                  Ancestry{process(10, "/opt/homebrew/bin/pip3"), process(11, "/home/pi/work/bin/python3")}),
              std::nullopt);
}

TEST(CLIProcessResolver, IDEHostsAreNeverInferred) {
    for (const char* path :
         {"/Applications/Cursor.app/Contents/MacOS/Cursor", "/usr/share/cursor/cursor", "/opt/trae/trae",
          "/opt/qoder/qoder", "/opt/antigravity/antigravity", "/usr/bin/codebuddy", "/usr/bin/stepfun"})
        EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{process(10, path)}), std::nullopt) << path;
}

TEST(CLIProcessResolver, CandidatesAreTriedInTheirFixedOrder) {
    // One path naming every candidate; each prefix of the order must win over everything after it.
    const std::vector<std::pair<std::string_view, std::string_view>> order = {
        {"cursor-cli", "/cursor-agent"},
        {"qoder-cli", "/qodercli"},
        {"claude", "/claude"},
        {"claudechat", "/claudechat"},
        {"cline", "/cline"},
        {"codex", "/codex"},
        {"copilot", "/copilot"},
        {"virare", "/virare"},
        {"droid", "/droid"},
        {"gemini", "/gemini"},
        {"hermes", "/hermes"},
        {"kimi", "/kimi"},
        {"kiro", "/kiro"},
        {"openclaw", "/openclaw"},
        {"opencode", "/opencode"},
        {"pi", "/pi"},
        {"qoderwork", "/qoderwork"},
        {"qwen", "/qwen"},
        {"traecli", "/traecli"},
        {"workbuddy", "/workbuddy"},
        {"zcode", "/zcode"},
    };
    for (std::size_t first = 0; first < order.size(); ++first) {
        std::string path;
        for (std::size_t i = order.size(); i-- > first;)
            path += std::string(order[i].second) + " ";
        EXPECT_EQ(CLIProcessResolver::inferSource(Ancestry{process(1, path)}),
                  std::string(order[first].first))
            << path;
    }
}

TEST(CLIProcessResolver, CommandLineVariantOfAnIDE) {
    const Ancestry cursorAgent{process(10, std::nullopt), process(11, "/home/u/.local/bin/cursor-agent")};
    const Ancestry qoderCLI{process(10, "/bin/bash"), process(11, "/usr/local/bin/qodercli")};
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride("cursor", cursorAgent), "cursor-cli");
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride(" Cursor ", cursorAgent), "cursor-cli");
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride("qoder", qoderCLI), "qoder-cli");
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride("cursor", qoderCLI), std::nullopt);
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride("claude", cursorAgent), std::nullopt);
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride("cursor-cli", cursorAgent), std::nullopt);
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride(std::nullopt, cursorAgent), std::nullopt);
    EXPECT_EQ(CLIProcessResolver::cliVariantOverride("cursor", Ancestry{}), std::nullopt);
}

TEST(CLIProcessResolver, TracksTheNearestAndNamesByTheOutermostAgentProcess) {
    const Ancestry nested{process(300, "/bin/sh"), process(200, "/usr/local/bin/claude"),
                          process(100, "/usr/local/bin/claude"), process(50, "/bin/zsh")};
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(300, "claude", nested), 200);
    EXPECT_EQ(CLIProcessResolver::resolvedSessionPID(300, "claude", nested), 100);
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(0, "claude", nested), 0);
    EXPECT_EQ(CLIProcessResolver::resolvedSessionPID(0, "claude", nested), 0);
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(-4, "claude", nested), -4);
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(300, "codex", nested), 300)
        << "no agent process: the parent";
    EXPECT_EQ(CLIProcessResolver::resolvedSessionPID(300, "codex", nested), 300);
    EXPECT_EQ(CLIProcessResolver::resolvedTrackedPID(300, std::nullopt, nested), 300);
    EXPECT_EQ(CLIProcessResolver::resolvedSessionPID(300, "claude", Ancestry{}), 300);
}

} // namespace
} // namespace vidav
