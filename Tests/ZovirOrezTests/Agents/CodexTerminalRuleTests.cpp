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

TEST(CodexArgv, TellsHostsExecRunsAndResumedThreads) {
    struct Case {
        Argv argv;
        bool isCodex;
        bool isExec;
        bool isHost;
        std::optional<std::string> resumed;
    };
    const std::string thread = "0199a5c2-7b1e-7c40-9d3a-1f2e3d4c5b6a";
    const Case cases[] = {
        {{"/usr/bin/node", "/usr/lib/node_modules/@openai/codex/bin/codex.js", "exec", "fix"},
         true,
         true,
         false,
         std::nullopt},
        {{"codex", "-m", "o4", "exec"}, true, true, false, std::nullopt},
        {{"codex", "--", "exec"}, true, false, true, std::nullopt},
        {{"codex"}, true, false, true, std::nullopt},
        {{"/opt/bin/Codex", "e"}, true, true, false, std::nullopt},
        {{"sh", "-c", "codex exec"}, false, false, false, std::nullopt},
        {{"codex", "resume", thread}, true, false, true, thread},
        {{"codex", "resume", "-m", "o4", "0199A5C2-7B1E-7C40-9D3A-1F2E3D4C5B6A"},
         true,
         false,
         true,
         "0199A5C2-7B1E-7C40-9D3A-1F2E3D4C5B6A"},
        {{"codex", "resume", "--last"}, true, false, true, std::nullopt},
        {{"codex", "resume", "yesterday"}, true, false, true, std::nullopt},
        {{"codex", "resume", "--", thread}, true, false, true, std::nullopt},
        {{"codex", "exec", thread}, true, true, false, std::nullopt},
    };
    for (const Case& each : cases) {
        const std::string shown = ::testing::PrintToString(each.argv);
        EXPECT_EQ(CodexArgv::isCodexProcess(each.argv), each.isCodex) << shown;
        EXPECT_EQ(CodexArgv::isExec(each.argv), each.isExec) << shown;
        EXPECT_EQ(CodexArgv::isCodexHost(each.argv), each.isHost) << shown;
        EXPECT_EQ(CodexArgv::resumedThreadId(each.argv), each.resumed) << shown;
    }
}

TEST(CodexTerminalRule, ReadsTheThreadOfAWriterLock) {
    EXPECT_EQ(CodexTerminalRule::writerLockThreadId("/home/u/.codex/thread-writer-locks/abc-1.lock"),
              "abc-1");
    EXPECT_EQ(CodexTerminalRule::writerLockThreadId("thread-writer-locks/t.lock"), "t");
    EXPECT_EQ(CodexTerminalRule::writerLockThreadId("/home/u/.codex/thread-writer-locks/.lock"),
              std::nullopt);
    EXPECT_EQ(CodexTerminalRule::writerLockThreadId("/home/u/.codex/locks/abc.lock"), std::nullopt);
    EXPECT_EQ(CodexTerminalRule::writerLockThreadId("/home/u/thread-writer-locks/abc.lck"), std::nullopt);
    EXPECT_EQ(CodexTerminalRule::writerLockThreadId("abc.lock"), std::nullopt);
}

TEST(CodexTerminalRule, ReadsTheBridgesDaemonFlagOnlyOnLocalTerminalHooks) {
    EXPECT_EQ(CodexTerminalRule::daemonReading(
                  JSONValue::parse(R"({"_source":"codex","_codex_hook_daemon":true})")),
              true);
    EXPECT_EQ(CodexTerminalRule::daemonReading(
                  JSONValue::parse(R"({"_source":"codex","_codex_hook_daemon":false})")),
              false);
    EXPECT_EQ(
        CodexTerminalRule::daemonReading(JSONValue::parse(R"({"_source":"codex","_codex_hook_daemon":1})")),
        std::nullopt);
    EXPECT_EQ(CodexTerminalRule::daemonReading(
                  JSONValue::parse(R"({"_source":"codex","_remote_host_id":"h","_codex_hook_daemon":true})")),
              std::nullopt);
}

} // namespace
} // namespace vidav
