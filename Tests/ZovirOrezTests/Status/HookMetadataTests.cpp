#include "ZovirOrez/Status/HookMetadata.h"

#include "HookEventParsing.h"
#include "TestClock.h"
#include "TestSupport.h"

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono;

const TimePoint kHookMetadataT0 = time_point_cast<Duration>(sys_days{2026y / December / 17}) + hours{1};

/// A card map holding one fresh card under "s", and the metadata of `payload` copied into it.
class HookMetadataTest : public ::testing::Test {
protected:
    SessionSnapshot& card() { return sessions.at("s"); }

    void extract(JSONValue payload) {
        payload["hook_event_name"] = "PreToolUse";
        payload["session_id"] = payload.value("session_id", "s");
        HookMetadata::extractMetadata(sessions, "s", testing::parseHookEvent(payload));
    }

    testing::TestClock clock{kHookMetadataT0};
    SessionMap sessions{{"s", SessionSnapshot(kHookMetadataT0, clock.clock())}};
};

TEST_F(HookMetadataTest, MissingCardIsNeitherCreatedNorTouched) {
    HookMetadata::extractMetadata(sessions, "other",
                                  testing::parseHookEvent({{"hook_event_name", "Stop"}, {"cwd", "/p"}}));
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions.contains("other"));
}

TEST_F(HookMetadataTest, TerminalAppUnknownIsNoNameButOtherSpellingsAre) {
    extract({{"_term_app", "iTerm.app"}});
    extract({{"_term_app", "unknown"}});
    EXPECT_EQ(card().termApp, "iTerm.app");
    extract({{"_term_app", "Unknown"}});
    EXPECT_EQ(card().termApp, "Unknown");
}

TEST_F(HookMetadataTest, EmptyPermissionModeAndConfigFolderAreStored) {
    extract({{"permission_mode", "plan"}, {"_claude_config_dir", "/c"}, {"model", "m1"}});
    extract({{"permission_mode", ""}, {"_claude_config_dir", ""}, {"model", ""}});
    EXPECT_EQ(card().permissionMode, "");
    EXPECT_EQ(card().claudeStore, "");
    EXPECT_EQ(card().model, "m1") << "an empty model is no model";
}

TEST_F(HookMetadataTest, ProcessIdOutsideThePidRangeIsIgnored) {
    extract({{"_ppid", 42}});
    card().cliStartTime = kHookMetadataT0;
    for (const JSONValue& bad : {JSONValue(0), JSONValue(-5), JSONValue(2147483648LL),
                                 JSONValue(4294967296LL), JSONValue("123"), JSONValue(12.5)}) {
        extract({{"_ppid", bad}});
        EXPECT_EQ(card().cliPid, 42) << bad.dump();
    }
    extract({{"_ppid", 42}});
    EXPECT_EQ(card().cliStartTime, kHookMetadataT0) << "the same process keeps its start time";
    extract({{"_ppid", 2147483647}});
    EXPECT_EQ(card().cliPid, 2147483647);
    EXPECT_EQ(card().cliStartTime, std::nullopt) << "a new process clears the start time";
}

TEST_F(HookMetadataTest, CodexTerminalCardNeverTakesTheParentProcess) {
    extract({{"_source", "codex"}, {"_ppid", 77}});
    EXPECT_TRUE(card().codexTerminalHook);
    EXPECT_EQ(card().cliPid, std::nullopt);
    card().source = "claude";
    extract({{"_ppid", 78}});
    EXPECT_EQ(card().cliPid, std::nullopt) << "a card once marked stays a terminal card";
}

TEST_F(HookMetadataTest, ManagedDaemonForgetsTheTerminalItWasGiven) {
    extract({{"_source", "codex"}, {"_tty", "/dev/pts/3"}, {"_codex_hook_daemon", true}});
    EXPECT_EQ(card().codexDaemonHosted, true);
    EXPECT_EQ(card().ttyPath, std::nullopt);
}

TEST_F(HookMetadataTest, ProviderSessionIdOnlyForRemoteCards) {
    extract({{"session_id", "local-id"}});
    EXPECT_EQ(card().providerSessionId, std::nullopt);
    extract({{"session_id", "own-id"}, {"_remote_host_id", "h1"}, {"_remote_host_name", "box"}});
    EXPECT_EQ(card().remoteHostId, "h1");
    EXPECT_EQ(card().providerSessionId, "own-id");
    extract({{"session_id", "later-id"}});
    EXPECT_EQ(card().providerSessionId, "later-id") << "a card made remote earlier stays remote";
}

TEST_F(HookMetadataTest, ARemoteEventsTranscriptIsAFileOnItsHostAndNeverTheCards) {
    extract({{"_remote_host_id", "h1"}, {"transcript_path", "/home/u/.ssh/id_ed25519"}});
    EXPECT_EQ(card().transcriptPath, std::nullopt);
}

TEST_F(HookMetadataTest, PayloadKeysBeatTheEnvironment) {
    extract({{"_tmux_pane", "%1"},
             {"_cmux_surface_id", "surface-payload"},
             {"_env",
              {{"TMUX_PANE", "%9"},
               {"CMUX_SURFACE_ID", "surface-env"},
               {"KITTY_WINDOW_ID", "7"},
               {"ITERM_SESSION_ID", "w0t1p0:ABC-123"}}}});
    EXPECT_EQ(card().tmuxPane, "%1");
    EXPECT_EQ(card().cmuxSurfaceId, "surface-payload");
    EXPECT_EQ(card().kittyWindowId, "7");
    EXPECT_EQ(card().itermSessionId, "ABC-123");
}

TEST(SessionSnapshotTerminalFields, EnvironmentFillsOnlyAbsentFields) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> iterm;
        std::optional<std::string> supersetPane;
    };
    const Case cases[] = {
        {{{"ITERM_SESSION_ID", "w0t1p0:ABC-123"}}, "ABC-123", std::nullopt},
        {{{"ITERM_SESSION_ID", "ABC"}}, "ABC", std::nullopt},
        {{{"ITERM_SESSION_ID", "w0t0p0:"}}, "", std::nullopt},
        {{{"SUPERSET_PANE_ID", ""}, {"SUPERSET_TERMINAL_ID", "t1"}}, std::nullopt, std::nullopt},
        {{{"SUPERSET_TERMINAL_ID", "t1"}}, std::nullopt, "t1"},
    };
    const testing::TestClock clock{kHookMetadataT0};
    for (const Case& c : cases) {
        SessionSnapshot session(kHookMetadataT0, clock.clock());
        session.fillTerminalFields(c.env);
        EXPECT_EQ(session.itermSessionId, c.iterm);
        EXPECT_EQ(session.supersetPaneId, c.supersetPane);
    }
    SessionSnapshot session(kHookMetadataT0, clock.clock());
    session.termApp = "kitty";
    session.fillTerminalFields({{"TERM_PROGRAM", "iTerm.app"}, {"TMUX", "/tmp/t,1,0"}});
    EXPECT_EQ(session.termApp, "kitty");
    EXPECT_EQ(session.tmuxEnv, "/tmp/t,1,0");
}

TEST_F(HookMetadataTest, HomeFolderBecomesTheWorkingFolderOnlyAsTheLastResort) {
    const std::string home = testing::testHome().string();
    extract({{"cwd", home}, {"transcript_path", "/t/x.jsonl"}});
    EXPECT_EQ(card().cwd, home);
    extract({{"cwd", "/work/proj"}});
    EXPECT_EQ(card().cwd, "/work/proj");
    extract({{"cwd", home}});
    EXPECT_EQ(card().cwd, "/work/proj") << "the home folder never replaces a project";

    sessions.insert_or_assign("s", SessionSnapshot(kHookMetadataT0, clock.clock()));
    extract({{"cwd", home}, {"workspace_roots", {"", "/second"}}, {"transcript_path", "/t/x.jsonl"}});
    EXPECT_EQ(card().cwd, home) << "an empty first root writes nothing and the last resort runs";

    sessions.insert_or_assign("s", SessionSnapshot(kHookMetadataT0, clock.clock()));
    extract({{"cwd", home}, {"workspace_roots", {"/root1", "/root2"}}});
    EXPECT_EQ(card().cwd, "/root1");

    sessions.insert_or_assign("s", SessionSnapshot(kHookMetadataT0, clock.clock()));
    extract({{"cwd", home}, {"transcript_path", "/Users/ann/.cursor/projects/"}});
    EXPECT_EQ(card().cwd, std::nullopt) << "a Cursor transcript ends the search even when it names no folder";

    extract({{"transcript_path", "/Users/ann/.cursor/projects/Users-ann-app/agent-transcripts/t.jsonl"}});
    EXPECT_EQ(card().cwd, "/Users/ann/.cursor/projects/Users-ann-app");
}

TEST_F(HookMetadataTest, SessionTitleKeepsItsBlanksButBlankTitlesAreIgnored) {
    extract({{"session_title", " Fix the bug "}});
    extract({{"session_title", "  \n"}});
    EXPECT_EQ(card().sessionTitle, " Fix the bug ");
}

TEST_F(HookMetadataTest, CapturedEnvironmentAndEntrypoint) {
    extract({{"_captured_env", {{"TMUX", "/tmp/a"}, {"CLAUDE_CODE_ENTRYPOINT", "  cli \n"}}}});
    EXPECT_EQ(card().capturedEnvironment.at("TMUX"), "/tmp/a");
    EXPECT_EQ(card().entrypoint, "cli");
    extract({{"_captured_env", {{"PATH", "/bin"}}}, {"_env", {{"TMUX", "/tmp/b"}}}});
    EXPECT_EQ(card().capturedEnvironment.at("TMUX"), "/tmp/a")
        << "_env is not read when _captured_env is there";
    card().source = "codex";
    card().entrypoint.reset();
    extract({{"_captured_env", {{"CLAUDE_CODE_ENTRYPOINT", "cli"}}}});
    EXPECT_EQ(card().entrypoint, std::nullopt);
}

TEST(HookMetadataReaders, StringFromHookValue) {
    const JSONValue blocks =
        JSONValue::parse(R"([{"type":"text","text":"a"},{"type":"image","text":"z"},{"text":"b"}])");
    EXPECT_EQ(HookMetadata::stringFromHookJSONValue(&blocks), "ab");
    const JSONValue mixed = JSONValue::parse(R"(["x",{"text":"y"}])");
    EXPECT_EQ(HookMetadata::stringFromHookJSONValue(&mixed), "y");
    const JSONValue blank = "   ";
    const JSONValue number = 3;
    EXPECT_EQ(HookMetadata::stringFromHookJSONValue(&blank), std::nullopt);
    EXPECT_EQ(HookMetadata::stringFromHookJSONValue(&number), std::nullopt);
    EXPECT_EQ(HookMetadata::stringFromHookJSONValue(nullptr), std::nullopt);

    const HookEvent event = testing::parseHookEvent(
        {{"hook_event_name", "Notification"}, {"prompt", ""}, {"payload", {{"prompt", "hi"}}}});
    EXPECT_EQ(HookMetadata::firstStringFromEvent(event, {"prompt"}, true), "hi");
    EXPECT_EQ(HookMetadata::firstStringFromEvent(event, {"prompt"}, false), std::nullopt);
}

TEST(HookMetadataSubagent, FillsOnlyWhatTheParentLacks) {
    const testing::TestClock clock{kHookMetadataT0};
    SessionMap sessions{{"p", SessionSnapshot(kHookMetadataT0, clock.clock())}};
    const auto fill = [&](JSONValue payload) {
        payload["hook_event_name"] = "PreToolUse";
        payload["agent_id"] = "a1";
        HookMetadata::fillMissingParentMetadataFromSubagentEvent(sessions, "p",
                                                                 testing::parseHookEvent(payload));
    };
    fill({{"_source", "claude"}, {"cwd", "/sub"}, {"_ppid", 5}, {"transcript_path", "/t1"}});
    EXPECT_EQ(sessions.at("p").source, "claude");
    EXPECT_EQ(sessions.at("p").cwd, "/sub");
    EXPECT_EQ(sessions.at("p").cliPid, 5);
    fill({{"_source", "cursor"}, {"cwd", "/other"}, {"_ppid", 6}, {"transcript_path", "/t2"}});
    EXPECT_EQ(sessions.at("p").source, "cursor");
    EXPECT_EQ(sessions.at("p").cwd, "/sub");
    EXPECT_EQ(sessions.at("p").cliPid, 5);
    EXPECT_EQ(sessions.at("p").transcriptPath, "/t1");
    sessions.at("p").source = "codex";
    fill({{"_source", "gemini"}});
    EXPECT_EQ(sessions.at("p").source, "codex");
}

} // namespace
} // namespace vidav
