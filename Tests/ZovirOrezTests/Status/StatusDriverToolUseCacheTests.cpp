#include "FakeHost.h"

#include "ZovirOrez/Status/StatusReplies.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Ids = std::vector<std::string>;

const std::string kDeny(StatusReplies::deny);

JSONValue bashCall(std::string_view toolUseId, std::string_view command) {
    JSONValue payload = {{"tool_name", "Bash"}, {"tool_input", {{"command", command}}}};
    if (!toolUseId.empty())
        payload["tool_use_id"] = toolUseId;
    return payload;
}

JSONValue askCall(std::string_view question, JSONValue extra = JSONValue::object()) {
    extra["tool_name"] = "AskUserQuestion";
    extra["tool_input"] = {{"questions", JSONValue::array({{{"question", question}}})}};
    return extra;
}

FakeQuestion askQuestion(std::string promptId, std::string_view question,
                         JSONValue extra = JSONValue::object()) {
    return FakeQuestion::make("s1", std::move(promptId), FakeQuestionChannel::hook, true,
                              askCall(question, std::move(extra)));
}

TEST(StatusDriverToolUseCache, CachesPreToolUseByIdAndLetsTheLatestWin) {
    SteppingClock clock;
    FakeHost host(clock);
    host.cachePreToolUseIfApplicable(hookEvent("PreToolUse", bashCall("", "ls")));
    host.cachePreToolUseIfApplicable(hookEvent("PostToolUse", bashCall("t1", "ls")));
    EXPECT_TRUE(host.toolUses.empty());

    clock.at(5);
    host.cachePreToolUseIfApplicable(hookEvent("PreToolUse", bashCall("t1", "ls")));
    clock.at(9);
    const HookEvent second = hookEvent("pre_tool_use", [] {
        JSONValue payload = bashCall("t1", "pwd");
        payload["session_id"] = nullptr;
        return payload;
    }());
    host.cachePreToolUseIfApplicable(second);
    ASSERT_EQ(host.toolUses.size(), 1u);
    EXPECT_EQ(host.toolUses.at("t1"),
              (PreToolUseRecord{"default", "Bash", second.toolDescription(), atSecond(9)}));
    EXPECT_TRUE(host.calls.empty());
}

TEST(StatusDriverToolUseCache, EnrichesOnlyMissingToolFieldsOfTheSameSession) {
    SteppingClock clock;
    FakeHost host(clock);
    host.toolUses["t1"] = {"s1", "Bash", "ls -la", kScriptStart};
    const HookEvent request = hookEvent("PermissionRequest", bashCall("t1", "ls -la"));

    host.addCard("s1");
    host.enrichPermissionRequestFromCache("s1", request);
    EXPECT_EQ(host.cards.at("s1").currentTool, "Bash");
    EXPECT_EQ(host.cards.at("s1").toolDescription, "ls -la");

    host.addCard("s1").currentTool = "Edit";
    host.enrichPermissionRequestFromCache("s1", request);
    EXPECT_EQ(host.cards.at("s1").currentTool, "Edit");
    EXPECT_EQ(host.cards.at("s1").toolDescription, "ls -la");

    // A record of another session changes nothing, and the record stays cached.
    host.addCard("s2");
    host.enrichPermissionRequestFromCache("s2", request);
    EXPECT_EQ(host.cards.at("s2").currentTool, std::nullopt);
    EXPECT_TRUE(host.toolUses.contains("t1"));
}

TEST(StatusDriverToolUseCache, ARepeatedRequestTakesTheOlderOnesPlace) {
    SteppingClock clock;
    FakeHost host(clock);
    host.permissions = {FakePermission::make("s1", "conn:1", bashCall("t0", "ls")),
                        FakePermission::make("s1", "conn:2", bashCall("t1", "rm -rf build")),
                        FakePermission::make("s1", "conn:3", bashCall("t2", "ls"))};
    // The same input with a boolean written as a number is the same call.
    JSONValue repeat = bashCall("t1", "rm -rf build");
    repeat["tool_input"]["background"] = true;
    host.permissions[1] = FakePermission::make("s1", "conn:2", [&] {
        JSONValue older = bashCall("t1", "rm -rf build");
        older["tool_input"]["background"] = 1;
        return older;
    }());

    ASSERT_TRUE(host.mergeDuplicatePermissionRequest(FakePermission::make("s1", "conn:9", repeat)));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:9", "conn:3"}));
    EXPECT_EQ(host.calls,
              (Calls{
                  "driverLog(\u21A9\uFE0E permission no-decision reason=mergeDuplicatePermissionRequest "
                  "session=s1 toolUseId=t1 tool=Bash, permissionDeny)",
                  "answerPermission(conn:2, {})",
                  "driverPromptEnded(conn:2)",
              }));

    // The same prompt id again replaces the request without ending any prompt.
    host.calls.clear();
    ASSERT_TRUE(host.mergeDuplicatePermissionRequest(FakePermission::make("s1", "conn:9", repeat)));
    EXPECT_TRUE(host.callsTo("driverPromptEnded").empty());
}

TEST(StatusDriverToolUseCache, MergesNothingButTheSameCallOfTheSameSession) {
    struct Case {
        const char* name;
        FakePermission queued;
        FakePermission incoming;
    };
    const Case cases[] = {
        {"different input", FakePermission::make("s1", "conn:1", bashCall("t1", "ls")),
         FakePermission::make("s1", "conn:2", bashCall("t1", "ls -la"))},
        {"other session", FakePermission::make("s2", "conn:1", bashCall("t1", "ls")),
         FakePermission::make("s1", "conn:2", bashCall("t1", "ls"))},
        {"other id", FakePermission::make("s1", "conn:1", bashCall("t1", "ls")),
         FakePermission::make("s1", "conn:2", bashCall("t2", "ls"))},
        {"no id", FakePermission::make("s1", "conn:1", bashCall("", "ls")),
         FakePermission::make("s1", "conn:2", bashCall("", "ls"))},
        {"protected queued ask",
         FakePermission::make("s1", "conn:1",
                              [] {
                                  JSONValue payload = bashCall("t1", "ls");
                                  payload["_codex_terminal_ask"] = true;
                                  return payload;
                              }()),
         FakePermission::make("s1", "conn:2", bashCall("t1", "ls"))},
    };
    for (const Case& c : cases) {
        SteppingClock clock;
        FakeHost host(clock);
        host.permissions = {c.queued};
        EXPECT_FALSE(host.mergeDuplicatePermissionRequest(c.incoming)) << c.name;
        EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"})) << c.name;
        EXPECT_TRUE(host.calls.empty()) << c.name;
    }
}

TEST(StatusDriverToolUseCache, ACompletedCallReleasesItsPermissionWithADeny) {
    SteppingClock clock;
    FakeHost host(clock);
    host.toolUses["t1"] = {"s1", "Bash", "ls", kScriptStart};
    host.permissions = {FakePermission::make("s1", "conn:1", bashCall("t1", "ls")),
                        FakePermission::make("s1", "conn:2", bashCall("t2", "pwd"))};

    host.resolveToolUseIfCompleted(hookEvent("PostToolUse", bashCall("t1", "ls")));
    EXPECT_TRUE(host.toolUses.empty());
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:2"}));
    EXPECT_EQ(host.calls,
              (Calls{
                  "driverLog(\u26A0\uFE0F permission deny reason=resolveToolUseIfCompleted session=s1 "
                  "toolUseId=t1 tool=Bash triggerEvent=PostToolUse, permissionDeny)",
                  "answerPermission(conn:1, " + kDeny + ")",
                  "driverPromptEnded(conn:1)",
                  "driverPermissionHeadLeft()",
              }));

    // Not the head: no head-left notice.
    host.permissions.insert(host.permissions.begin(),
                            FakePermission::make("s1", "conn:0", bashCall("t0", "ls")));
    host.calls.clear();
    host.resolveToolUseIfCompleted(hookEvent("PostToolUseFailure", bashCall("t2", "pwd")));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:0"}));
    EXPECT_TRUE(host.callsTo("driverPermissionHeadLeft").empty());
}

TEST(StatusDriverToolUseCache, TraesCompletionKeepsThePermissionButNotADenial) {
    SteppingClock clock;
    FakeHost host(clock);
    host.toolUses["t1"] = {"s1", "Bash", "ls", kScriptStart};
    host.permissions = {FakePermission::make("s1", "conn:1", bashCall("t1", "ls"))};
    JSONValue fromTrae = bashCall("t1", "ls");
    fromTrae["_source"] = "traecli";

    host.resolveToolUseIfCompleted(hookEvent("PostToolUse", fromTrae));
    EXPECT_TRUE(host.toolUses.empty());
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1"}));

    // The event names no source: the queued request's source decides.
    host.permissions = {FakePermission::make("s1", "conn:2", fromTrae)};
    host.resolveToolUseIfCompleted(hookEvent("PostToolUse", bashCall("t1", "ls")));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:2"}));
    EXPECT_TRUE(host.calls.empty());

    host.resolveToolUseIfCompleted(hookEvent("PermissionDenied", fromTrae));
    EXPECT_TRUE(host.permissions.empty());
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:2, " + kDeny + ")"}));
}

TEST(StatusDriverToolUseCache, ACompletedCallWithoutIdReleasesTheMatchingPermission) {
    SteppingClock clock;
    FakeHost host(clock);
    host.permissions = {FakePermission::make("s1", "conn:1", bashCall("", "ls -la")),
                        FakePermission::make("s1", "conn:2", bashCall("", "make")),
                        FakePermission::make("s1", "conn:3", bashCall("", "make"))};

    host.resolveAnsweredPermissionsOnToolCompletion(hookEvent("PostToolUseFailure", bashCall("", "make")));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:3"}));
    EXPECT_EQ(host.calls,
              (Calls{
                  "driverLog(\u21A9\uFE0E permission no-decision "
                  "reason=resolveAnsweredPermissionsOnToolCompletion(PostToolUseFailure) session=s1 "
                  "tool=Bash, permissionDeny)",
                  "answerPermission(conn:2, {})",
                  "driverPromptEnded(conn:2)",
                  "driverRefresh()",
              }));

    // Another input, another agent or an AskUserQuestion completion matches nothing.
    host.calls.clear();
    JSONValue fromSubagent = bashCall("", "make");
    fromSubagent["agent_id"] = "a1";
    host.resolveAnsweredPermissionsOnToolCompletion(hookEvent("PostToolUse", bashCall("", "make test")));
    host.resolveAnsweredPermissionsOnToolCompletion(hookEvent("PostToolUse", fromSubagent));
    host.resolveAnsweredPermissionsOnToolCompletion(hookEvent("PostToolUse", askCall("?")));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:3"}));
    EXPECT_TRUE(host.calls.empty());
}

TEST(StatusDriverToolUseCache, AnAnsweredAskUserQuestionReleasesItsQuestion) {
    struct Case {
        const char* name;
        std::vector<FakeQuestion> queued;
        std::string completedQuestion;
        Ids left;
    };
    const Case cases[] = {
        {"equal inputs: the first",
         {askQuestion("q1", "Which?"), askQuestion("q2", "Which?")},
         "Which?",
         {"q2"}},
        {"matching input", {askQuestion("q1", "Which?"), askQuestion("q2", "Where?")}, "Where?", {"q1"}},
        {"one ask, any input", {askQuestion("q1", "Which?")}, "Something else", {}},
        {"other agent's ask", {askQuestion("q1", "Which?", {{"agent_id", "a1"}})}, "Which?", {"q1"}},
        {"app-server question",
         {FakeQuestion::make("s1", "q1", FakeQuestionChannel::codexAppServer, true, askCall("Which?"))},
         "Which?",
         {"q1"}},
        {"not from a permission",
         {FakeQuestion::make("s1", "q1", FakeQuestionChannel::hook, false, askCall("Which?"))},
         "Which?",
         {"q1"}},
    };
    for (const Case& c : cases) {
        SteppingClock clock;
        FakeHost host(clock);
        host.questions = c.queued;
        host.resolveAnsweredQuestionsOnToolCompletion(hookEvent("PostToolUse", askCall(c.completedQuestion)));
        EXPECT_EQ(host.questionIds(), c.left) << c.name;
        EXPECT_EQ(host.answeredQuestionIds.size(), c.queued.size() - c.left.size()) << c.name;
    }
}

TEST(StatusDriverToolUseCache, RefusesToGuessAmongSeveralOpenAsks) {
    SteppingClock clock;
    FakeHost host(clock);
    host.questions = {askQuestion("q1", "Which?"), askQuestion("q2", "Where?")};
    host.resolveAnsweredQuestionsOnToolCompletion(hookEvent("PostToolUse", askCall("When?")));
    EXPECT_EQ(host.questionIds(), (Ids{"q1", "q2"}));
    EXPECT_EQ(host.calls, (Calls{"driverLog(\u26A0\uFE0F question footprint refused session=s1 candidates=2 "
                                 "\u2014 no input match among several open asks, permissionDeny)"}));

    host.calls.clear();
    host.resolveAnsweredQuestionsOnToolCompletion(hookEvent("PostToolUse", askCall("Where?")));
    EXPECT_EQ(host.calls,
              (Calls{
                  "driverLog(\u21A9\uFE0E question no-decision "
                  "reason=resolveAnsweredQuestionsOnToolCompletion(PostToolUse) session=s1 promptId=q2, "
                  "permissionDeny)",
                  "answerQuestion(q2, {})",
                  "driverPromptEnded(q2)",
                  "driverShowNextPending()",
                  "driverRefresh()",
              }));
}

TEST(StatusDriverToolUseCache, AHumanPromptReleasesOrphansAndAbandonedQuestions) {
    SteppingClock clock;
    FakeHost host(clock);
    JSONValue folded = bashCall("", "ls");
    folded["_folded_child"] = true;
    host.permissions = {FakePermission::make("s2", "conn:0", bashCall("", "ls")),
                        FakePermission::make("s1", "conn:1", bashCall("", "ls")),
                        FakePermission::make("s1", "conn:2", bashCall("t2", "ls")),
                        FakePermission::make("s1", "conn:3", folded),
                        FakePermission::make("s1", "conn:4", bashCall("", "make"))};
    host.questions = {FakeQuestion::make("s1", "q1"),
                      FakeQuestion::make("s1", "q2", FakeQuestionChannel::codexCLI),
                      FakeQuestion::make("s2", "q3"), FakeQuestion::make("s1", "q4")};

    const HookEvent prompt = hookEvent("UserPromptSubmit", {{"prompt", "try again"}});
    host.resolveOrphanPermissionsOnHumanPrompt(prompt);
    host.resolveAbandonedQuestionsOnHumanPrompt(prompt);
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:0", "conn:2", "conn:3"}));
    EXPECT_EQ(host.questionIds(), (Ids{"q2", "q3"}));
    EXPECT_EQ(
        host.calls,
        (Calls{
            "driverLog(\u21A9\uFE0E permission no-decision reason=resolveOrphanPermissions(human-prompt) "
            "session=s1 tool=Bash, permissionDeny)",
            "answerPermission(conn:1, {})",
            "driverLog(\u21A9\uFE0E permission no-decision reason=resolveOrphanPermissions(human-prompt) "
            "session=s1 tool=Bash, permissionDeny)",
            "answerPermission(conn:4, {})",
            "driverPromptEnded(conn:1)",
            "driverPromptEnded(conn:4)",
            "driverLog(\u21A9\uFE0E question no-decision reason=resolveAbandonedQuestionsOnHumanPrompt "
            "session=s1 promptId=q1, permissionDeny)",
            "answerQuestion(q1, {})",
            "driverPromptEnded(q1)",
            "driverLog(\u21A9\uFE0E question no-decision reason=resolveAbandonedQuestionsOnHumanPrompt "
            "session=s1 promptId=q4, permissionDeny)",
            "answerQuestion(q4, {})",
            "driverPromptEnded(q4)",
            "driverShowNextPending()",
            "driverRefresh()",
        }));
}

TEST(StatusDriverToolUseCache, OnlyAPersonsPromptReleasesAsks) {
    SteppingClock clock;
    FakeHost host(clock);
    host.permissions = {FakePermission::make("s1", "conn:1", bashCall("", "ls")),
                        FakePermission::make("s1", "conn:2", bashCall("", "pwd"))};
    host.questions = {FakeQuestion::make("s1", "q1")};

    const HookEvent wakeUp = hookEvent("UserPromptSubmit", {{"prompt", "\n  <task-notification>done"}});
    host.resolveOrphanPermissionsOnHumanPrompt(wakeUp);
    host.resolveAbandonedQuestionsOnHumanPrompt(wakeUp);
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:2"}));
    EXPECT_EQ(host.questionIds(), (Ids{"q1"}));
    EXPECT_TRUE(host.calls.empty());

    // A subagent's prompt leaves the questions open but still releases the orphans, the head among them.
    const HookEvent fromSubagent = hookEvent("UserPromptSubmit", {{"prompt", "go"}, {"agent_id", "a1"}});
    host.resolveOrphanPermissionsOnHumanPrompt(fromSubagent);
    host.resolveAbandonedQuestionsOnHumanPrompt(fromSubagent);
    EXPECT_TRUE(host.permissions.empty());
    EXPECT_EQ(host.questionIds(), (Ids{"q1"}));
    EXPECT_EQ(host.callsTo("driverPermissionHeadLeft").size(), 1u);
}

TEST(StatusDriverToolUseCache, KeepsAtMostItsLimitDroppingTheOldestAnnouncements) {
    // An agent whose calls never report their end announces more than the cache keeps within its time to
    // live: the oldest go, the newest stay and still fill the ask that follows them.
    constexpr std::size_t limit = FakeHost::pendingToolUseLimit;
    SteppingClock clock;
    FakeHost host(clock);
    for (std::size_t call = 0; call < limit + 50; ++call) {
        clock.at(static_cast<double>(call));
        host.cachePreToolUseIfApplicable(hookEvent("PreToolUse", bashCall("t" + std::to_string(call), "ls")));
    }
    EXPECT_EQ(host.toolUses.size(), limit);
    EXPECT_FALSE(host.toolUses.contains("t0"));
    EXPECT_FALSE(host.toolUses.contains("t49"));
    EXPECT_TRUE(host.toolUses.contains("t50"));
    const std::string newest = "t" + std::to_string(limit + 49);
    ASSERT_TRUE(host.toolUses.contains(newest));

    // Announced again, a call is new: with the clock stepped back it is still the one kept.
    clock.at(0);
    host.cachePreToolUseIfApplicable(hookEvent("PreToolUse", bashCall("again", "pwd")));
    EXPECT_EQ(host.toolUses.size(), limit);
    EXPECT_TRUE(host.toolUses.contains("again"));
    EXPECT_FALSE(host.toolUses.contains("t50"));

    host.addCard("s1");
    host.enrichPermissionRequestFromCache("s1", hookEvent("PermissionRequest", bashCall(newest, "ls")));
    EXPECT_EQ(host.cards.at("s1").currentTool, "Bash");
}

TEST(StatusDriverToolUseCache, PrunesRecordsOlderThanTheTimeToLive) {
    SteppingClock clock;
    FakeHost host(clock);
    host.toolUses["edge"] = {"s1", "Bash", std::nullopt, atSecond(100)};
    host.toolUses["older"] = {"s1", "Bash", std::nullopt, atSecond(100) - 1ns};
    host.toolUses["fresh"] = {"s1", "Bash", std::nullopt, atSecond(900)};

    host.prunePendingToolUses(atSecond(1000));
    EXPECT_EQ(host.toolUses.size(), 2u);
    EXPECT_TRUE(host.toolUses.contains("edge"));
    EXPECT_TRUE(host.toolUses.contains("fresh"));

    // Without a time the engine's clock is the reference.
    clock.at(1800);
    host.prunePendingToolUses();
    EXPECT_EQ(host.toolUses.size(), 1u);
    EXPECT_TRUE(host.toolUses.contains("fresh"));
}

} // namespace
} // namespace vidav
