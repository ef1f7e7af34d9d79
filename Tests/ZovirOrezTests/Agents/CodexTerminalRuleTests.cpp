#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Argv = std::vector<std::string>;
using HookHost = CodexTerminalRule::HookHost;

TEST(CodexArgv, FindsTheProgramAndItsSubcommand) {
    const Argv scripted{"/usr/bin/node", "/usr/lib/node_modules/@openai/codex/bin/codex.js", "exec", "fix"};
    EXPECT_EQ(CodexArgv::programIndex(scripted), 1u);
    EXPECT_EQ(CodexArgv::subcommand(scripted), "exec");
    EXPECT_EQ(CodexArgv::subcommand(Argv{"codex", "-m", "o4", "exec"}), "exec");
    EXPECT_EQ(CodexArgv::subcommand(Argv{"codex", "--model=o4", "resume"}), "resume");
    EXPECT_EQ(CodexArgv::subcommand(Argv{"codex", "--", "exec"}), std::nullopt);
    EXPECT_EQ(CodexArgv::programIndex(Argv{"sh", "-c", "codex exec"}), std::nullopt) << "blanks never count";
    EXPECT_EQ(CodexArgv::programIndex(Argv{"/opt/bin/Codex"}), 0u);
}

TEST(CodexArgv, RecognisesTheManagedDaemon) {
    EXPECT_FALSE(CodexArgv::isManagedDaemon(Argv{"codex", "app-server"}));
    EXPECT_TRUE(CodexArgv::isManagedDaemon(Argv{"codex", "app-server", "--managed-daemon"}));
    EXPECT_TRUE(CodexArgv::isManagedDaemon(Argv{"codex", "--managed-daemon", "app-server"}));
    EXPECT_FALSE(CodexArgv::isManagedDaemon(Argv{"--managed-daemon", "codex", "app-server"}));
    EXPECT_FALSE(CodexArgv::isManagedDaemon(Argv{"codex", "exec", "--managed-daemon"}));
    EXPECT_FALSE(CodexArgv::isManagedDaemon(Argv{}));
}

TEST(CodexHookProvenance, FindsTheAppBundleThatShipsACodexExecutable) {
    EXPECT_EQ(CodexHookProvenance::appOuterBundle("/Applications/Codex.app/Contents/Resources/codex"),
              "/applications/codex.app");
    EXPECT_EQ(
        CodexHookProvenance::appOuterBundle("/Applications/Codex.app/Contents/Resources/codex-cli/bin/codex"),
        "/applications/codex.app");
    EXPECT_EQ(CodexHookProvenance::appOuterBundle(
                  "/Applications/Codex.app/Contents/Resources/codex-cli/Codex CLI.app/Contents/MacOS/codex"),
              "/applications/codex.app");
    EXPECT_EQ(CodexHookProvenance::appOuterBundle("/Applications/Codex.app/Contents/Resources/other/codex"),
              std::nullopt);
    EXPECT_EQ(CodexHookProvenance::appOuterBundle("/usr/local/bin/codex"), std::nullopt);
}

TEST(CodexHookProvenance, ClassifiesAHookRunByTheAppOnlyWhenTheAppStartedItsCodex) {
    const std::vector<AncestorProcess> appHosted{
        {10, "/bin/zsh"},
        {20, "/Applications/Codex.app/Contents/Resources/codex"},
        {30, "/Applications/Codex.app/Contents/MacOS/Codex"},
    };
    EXPECT_TRUE(CodexHookProvenance::appRunsTrackedHost(20, appHosted));
    EXPECT_FALSE(CodexHookProvenance::appRunsTrackedHost(99, appHosted));
    EXPECT_EQ(CodexHookProvenance::classify(20, appHosted, Argv{"codex", "app-server"}), HookHost::app);
    EXPECT_EQ(CodexHookProvenance::classify(20, appHosted, Argv{"codex", "app-server", "--managed-daemon"}),
              HookHost::terminal);
    EXPECT_EQ(CodexHookProvenance::classify(20, appHosted, std::nullopt), HookHost::terminal);

    const std::vector<AncestorProcess> terminalHosted{
        {10, "/bin/zsh"},
        {20, "/Applications/Codex.app/Contents/Resources/codex"},
        {30, "/Applications/iTerm.app/Contents/MacOS/iTerm2"},
    };
    EXPECT_EQ(CodexHookProvenance::classify(20, terminalHosted, Argv{"codex"}), HookHost::terminal);
    EXPECT_EQ(rawValue(HookHost::app), "app");
    EXPECT_EQ(enumFromRaw<HookHost>("terminal"), HookHost::terminal);
    EXPECT_EQ(enumFromRaw<HookHost>("App"), std::nullopt);
}

TEST(CodexHookProvenance, FindsAManagedDaemonAboveTheTrackedProcessAskingArgumentsOnlyOfCodexEntries) {
    std::vector<std::int32_t> asked;
    auto reader = [&](std::int32_t pid) -> std::optional<Argv> {
        asked.push_back(pid);
        if (pid == 40)
            return Argv{"/x/codex", "app-server", "--managed-daemon"};
        return std::nullopt;
    };
    const std::vector<AncestorProcess> ancestry{{10, "/bin/sh"},
                                                {20, "/usr/local/bin/codex"},
                                                {30, std::nullopt},
                                                {40, "/opt/x/Codex"},
                                                {50, "/sbin/init"}};
    EXPECT_TRUE(CodexHookProvenance::isDaemonHosted(20, ancestry, reader));
    EXPECT_EQ(asked, (std::vector<std::int32_t>{20, 40}));
    EXPECT_FALSE(CodexHookProvenance::isDaemonHosted(77, ancestry, reader))
        << "the tracked process is not there";
    asked.clear();
    EXPECT_FALSE(CodexHookProvenance::isDaemonHosted(50, ancestry, reader))
        << "only from the tracked entry outwards";
    EXPECT_TRUE(asked.empty());

    const std::vector<AncestorProcess> packaged{
        {20, "/Users/u/.codex/Packages/App-Server-Daemon/1.2/bin/codex-daemon"}};
    EXPECT_TRUE(CodexHookProvenance::isDaemonHosted(20, packaged, reader));
    EXPECT_TRUE(CodexHookProvenance::isManagedDaemonPackage("/a/packages/app-server-daemon/codex"));
    EXPECT_FALSE(CodexHookProvenance::isManagedDaemonPackage("/a/packages/x/app-server-daemon/codex"));
}

TEST(CodexTerminalRule, LocalTerminalHookIsCodexWithoutRemoteHostOrAppProvenance) {
    struct Case {
        const char* payload;
        bool local;
    };
    const Case cases[] = {
        {R"({"_source":"codex"})", true},
        {R"({"_source":" Codex "})", true},
        {R"({"_source":"claude"})", false},
        {R"({})", false},
        {R"({"_source":"codex","_remote_host_id":"h1"})", false},
        {R"({"_source":"codex","_remote_host_id":"  "})", true},
        {R"({"_source":"codex","_codex_hook_host":"app"})", false},
        {R"({"_source":"codex","_codex_hook_host":"app","_term_bundle":"com.openai.codex"})", false},
        {R"({"_source":"codex","_codex_hook_host":"app","_term_bundle":"com.googlecode.iterm2"})", true},
        {R"({"_source":"codex","_codex_hook_host":"terminal"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexTerminalRule::isLocalCodexTerminalHook(JSONValue::parse(c.payload)), c.local)
            << c.payload;
}

} // namespace
} // namespace vidav
