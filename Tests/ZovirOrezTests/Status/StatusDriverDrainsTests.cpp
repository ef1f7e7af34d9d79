#include "FakeHost.h"

#include "ZovirOrez/Status/StatusTickFingerprint.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vidav {
namespace {

using namespace vidav::testing;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Ids = std::vector<std::string>;
using IdSet = std::set<std::string>;

/// The stamp of an ask of a Codex terminal session.
const JSONValue protectedStamp = {{"_codex_terminal_ask", true}};

struct StatusDriverDrains : ::testing::Test {
    SteppingClock clock;
    FakeHost host{clock};

    void openPrompts(const std::string& sessionId, const Ids& ids, PromptKind kind = PromptKind::permission) {
        SessionSnapshot& card =
            host.cards.contains(sessionId) ? host.cards.at(sessionId) : host.addCard(sessionId);
        for (const std::string& id : ids)
            card.openPrompt(prompt(id, PromptOrigin::socket, kind), clock.now());
    }

    Ids openIds(const std::string& sessionId) {
        Ids ids;
        for (const OpenPrompt& open : host.cards.at(sessionId).openPrompts)
            ids.push_back(open.id);
        return ids;
    }
};

TEST_F(StatusDriverDrains, APromptIdIsTheConnectionsElseTheToolUseElseALegacyId) {
    struct Case {
        std::optional<std::string> connection;
        std::optional<std::string> toolUseId;
        PromptKind kind;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"conn:7", "toolu_1", PromptKind::permission, "conn:7"},
        {"", "toolu_1", PromptKind::permission, "toolu_1"},
        {std::nullopt, "toolu_1", PromptKind::question, "toolu_1"},
        {std::nullopt, std::nullopt, PromptKind::question, "legacy:question:s1"},
        {"", std::nullopt, PromptKind::permission, "legacy:permission:s1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        JSONValue extra = JSONValue::object();
        if (test.toolUseId)
            extra["tool_use_id"] = *test.toolUseId;
        EXPECT_EQ(FakeHost::promptId(test.connection, hookEvent("PermissionRequest", extra), test.kind, "s1"),
                  test.expected);
    }
}

TEST_F(StatusDriverDrains, APermissionDrainDeniesAndLogsEachRequestThenResolvesThemInQueueOrder) {
    host.permissions = {
        FakePermission::make("a", "conn:1", {{"tool_name", "Bash"}, {"tool_use_id", "toolu_1"}}),
        FakePermission::make("b", "conn:2"),
        FakePermission::make("a", "conn:3", protectedStamp),
        FakePermission::make("a", "conn:4"),
        FakePermission::make("a", "conn:5"),
        FakePermission::make(std::nullopt, "conn:6"),
    };
    openPrompts("a", {"conn:1", "conn:3", "conn:4", "conn:5"});

    host.drainPermissions("a", std::nullopt, "removeSession", {"conn:5"}, false);

    EXPECT_EQ(host.calls,
              (Calls{
                  "driverPermissionsDrained(a)",
                  "driverLog(permission deny reason=drainPermissions(removeSession) session=a "
                  "toolUseId=toolu_1 "
                  "tool=Bash, appState)",
                  "answerPermission(conn:1, " + denyBody + ")",
                  "driverLog(permission deny reason=drainPermissions(removeSession) session=a toolUseId=nil "
                  "tool=nil, appState)",
                  "answerPermission(conn:4, " + denyBody + ")",
                  "driverPromptEnded(conn:1)",
                  "driverRefresh()",
                  "driverPromptEnded(conn:4)",
                  "driverRefresh()",
              }));
    // The spared, the protected and the other sessions' requests keep their places.
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:2", "conn:3", "conn:5", "conn:6"}));
    EXPECT_EQ(openIds("a"), (Ids{"conn:3", "conn:5"}));
}

TEST_F(StatusDriverDrains, APermissionDrainNarrowedToOnePromptOrAnsweringProtectedAsks) {
    const auto queue = [] {
        return std::vector<FakePermission>{FakePermission::make("a", "conn:1", protectedStamp),
                                           FakePermission::make("a", "conn:2", protectedStamp),
                                           FakePermission::make("a", "conn:3")};
    };
    host.permissions = queue();
    host.drainPermissions("a", "conn:2", "ui-dismissal", {}, true);
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:3"}));
    EXPECT_EQ(host.callsTo("answerPermission"), (Calls{"answerPermission(conn:2, " + denyBody + ")"}));

    host.drainPermissions("a", std::nullopt, "process-exited", {}, true);
    EXPECT_EQ(host.permissionIds(), Ids{});
    EXPECT_EQ(host.answeredPermissionIds, (IdSet{"conn:1", "conn:2", "conn:3"}));
}

TEST_F(StatusDriverDrains, ADrainMatchingNothingOnlyTellsTheHostPermissionsWereDrained) {
    host.permissions = {FakePermission::make("b", "conn:1"), FakePermission::make(std::nullopt, "conn:2")};
    // A request without a session id belongs to no session here, not even "default".
    host.drainPermissions("default", std::nullopt, "peer-disconnect", {}, true);
    host.drainPermissions("a", std::nullopt, "peer-disconnect", {}, true);
    host.drainQuestions("a", std::nullopt, "peer-disconnect", QuestionDrainDisposition::resolve, {}, true);
    EXPECT_EQ(host.calls, (Calls{"driverPermissionsDrained(default)", "driverPermissionsDrained(a)"}));
    EXPECT_EQ(host.permissionIds(), (Ids{"conn:1", "conn:2"}));
}

TEST_F(StatusDriverDrains, ADrainOfARemovedCardStillAnswersButTellsTheEngineNothing) {
    host.permissions = {FakePermission::make("gone", "conn:1")};
    host.questions = {FakeQuestion::make("gone", "conn:2")};
    host.drainPermissions("gone", std::nullopt, "removeSession", {}, false);
    host.drainQuestions("gone", std::nullopt, "removeSession", QuestionDrainDisposition::resolve, {}, false);
    EXPECT_EQ(host.calls, (Calls{"driverPermissionsDrained(gone)",
                                 "driverLog(permission deny reason=drainPermissions(removeSession) "
                                 "session=gone toolUseId=nil "
                                 "tool=nil, appState)",
                                 "answerPermission(conn:1, " + denyBody + ")", "driverPromptEnded(conn:1)",
                                 "abandonQuestion(conn:2, gone, removeSession)", "answerQuestion(conn:2, {})",
                                 "driverPromptEnded(conn:2)"}));
    EXPECT_TRUE(host.permissions.empty());
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(StatusDriverDrains, RequeueingMovesASessionsQuestionsBehindTheOthersAndAnswersNone) {
    const auto queue = [] {
        return std::vector<FakeQuestion>{
            FakeQuestion::make("a", "a1"), FakeQuestion::make("b", "b1"),
            FakeQuestion::make("a", "a2", FakeQuestionChannel::hook, false, protectedStamp),
            FakeQuestion::make("b", "b2"), FakeQuestion::make("a", "a3")};
    };
    struct Case {
        std::string session;
        IdSet sparing;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"a", {}, {"b1", "b2", "a1", "a2", "a3"}},
        {"a", {"a3"}, {"b1", "b2", "a3", "a1", "a2"}},
        {"b", {}, {"a1", "a2", "a3", "b1", "b2"}},
        {"c", {}, {"a1", "b1", "a2", "b2", "a3"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.session);
        host.questions = queue();
        openPrompts(test.session, {"a1"}, PromptKind::question);
        host.drainQuestions(test.session, std::nullopt, "handleAskUserQuestion",
                            QuestionDrainDisposition::requeue, test.sparing, false);
        EXPECT_EQ(host.questionIds(), test.expected);
    }
    EXPECT_EQ(host.calls, Calls{});
    EXPECT_EQ(openIds("a"), Ids{"a1"});

    host.questions = {FakeQuestion::make("a", "a1"), FakeQuestion::make("b", "b1"),
                      FakeQuestion::make("a", "a2"), FakeQuestion::make("b", "b2")};
    host.drainQuestions("a", "a1", "r", QuestionDrainDisposition::requeue, {}, false);
    EXPECT_EQ(host.questionIds(), (Ids{"b1", "a2", "b2", "a1"}));
}

TEST_F(StatusDriverDrains, AResolvingQuestionDrainGivesEachQuestionUpOnItsOwnChannel) {
    host.questions = {
        FakeQuestion::make("a", "q1"),
        FakeQuestion::make("a", "q2", FakeQuestionChannel::hook, true),
        FakeQuestion::make("a", "q3", FakeQuestionChannel::codexAppServer, false, protectedStamp),
        FakeQuestion::make("b", "q4"),
        FakeQuestion::make("a", "q5", FakeQuestionChannel::codexCLI, false, protectedStamp),
        FakeQuestion::make("a", "q6", FakeQuestionChannel::hook, false, protectedStamp),
    };
    openPrompts("a", {"q1", "q2", "q3", "q5", "q6"}, PromptKind::question);

    host.drainQuestions("a", std::nullopt, "ui-dismissal", QuestionDrainDisposition::resolve, {}, false);

    EXPECT_EQ(host.calls, (Calls{
                              "abandonQuestion(q1, a, ui-dismissal)",
                              "answerQuestion(q1, {})",
                              "abandonQuestion(q2, a, ui-dismissal)",
                              "answerQuestion(q2, " + denyBody + ")",
                              "driverLog(permission deny reason=drainQuestions(ui-dismissal) session=a "
                              "tool=AskUserQuestion, "
                              "appState)",
                              "abandonQuestion(q3, a, ui-dismissal)",
                              "resolveCodexAppServerQuestion(q3, nil)",
                              "abandonQuestion(q5, a, ui-dismissal)",
                              "codexCLIAbandon(q5)",
                              "driverPromptEnded(q1)",
                              "driverRefresh()",
                              "driverPromptEnded(q2)",
                              "driverRefresh()",
                              "driverPromptEnded(q3)",
                              "driverRefresh()",
                              "driverPromptEnded(q5)",
                              "driverRefresh()",
                          }));
    EXPECT_EQ(host.questionIds(), (Ids{"q4", "q6"}));
    EXPECT_EQ(openIds("a"), Ids{"q6"});

    host.calls.clear();
    host.drainQuestions("a", std::nullopt, "removeSession", QuestionDrainDisposition::resolve, {}, true);
    EXPECT_EQ(host.questionIds(), Ids{"q4"});
    EXPECT_EQ(host.callsTo("answerQuestion"), Calls{"answerQuestion(q6, {})"});
}

TEST_F(StatusDriverDrains, ProtectedAndNativeChannelAsksOfASessionCountUnnamedOnesAsDefault) {
    host.permissions = {
        FakePermission::make("a", "p1", protectedStamp),
        FakePermission::make("a", "p2"),
        FakePermission::make(std::nullopt, "p3", protectedStamp),
        FakePermission::make("a", "p4", {{"_source", "codex"}}),
    };
    host.questions = {
        FakeQuestion::make("a", "q1", FakeQuestionChannel::hook, false, protectedStamp),
        FakeQuestion::make("a", "q2", FakeQuestionChannel::codexAppServer, false, protectedStamp),
        FakeQuestion::make("a", "q3", FakeQuestionChannel::codexCLI),
        FakeQuestion::make(std::nullopt, "q4", FakeQuestionChannel::codexCLI),
        FakeQuestion::make("a", "q5"),
    };
    EXPECT_EQ(host.protectedAskPromptIds("a"), (IdSet{"p1", "p4", "q1"}));
    EXPECT_EQ(host.protectedAskPromptIds("default"), IdSet{"p3"});
    EXPECT_EQ(host.protectedAskPromptIds("b"), IdSet{});
    EXPECT_TRUE(host.holdsProtectedAsks("a"));
    EXPECT_FALSE(host.holdsProtectedAsks("b"));
    EXPECT_EQ(host.nativeChannelQuestionPromptIds("a"), (IdSet{"q2", "q3"}));
    EXPECT_EQ(host.nativeChannelQuestionPromptIds("default"), IdSet{"q4"});

    EXPECT_TRUE(host.isProtectedQuestion(host.questions[0]));
    EXPECT_FALSE(host.isProtectedQuestion(host.questions[1]));
    EXPECT_FALSE(host.isProtectedQuestion(host.questions[4]));
    EXPECT_EQ(host.calls, Calls{});
}

TEST_F(StatusDriverDrains, ResolvingOpenPromptsOfOneKindSparesTheNamedOnes) {
    openPrompts("a", {"p1"});
    openPrompts("a", {"q1"}, PromptKind::question);
    openPrompts("a", {"p2", "p3"});

    host.resolveOpenPrompts(PromptKind::permission, "a", {"p2"});
    host.resolveOpenPrompts(PromptKind::permission, "gone", {});

    EXPECT_EQ(host.calls, (Calls{"driverPromptEnded(p1)", "driverRefresh()", "driverPromptEnded(p3)",
                                 "driverRefresh()"}));
    EXPECT_EQ(openIds("a"), (Ids{"q1", "p2"}));
}

TEST_F(StatusDriverDrains, AClosedSubagentsInterfaceStaysHidden) {
    host.addCard("a").closedSubagentIds = {"agent-1", "a"};
    host.addCard("b").closedSubagentIds = {"agent-1"};
    EXPECT_TRUE(host.shouldSuppressClosedSubagentUI("a", "agent-1"));
    EXPECT_FALSE(host.shouldSuppressClosedSubagentUI("a", "agent-2"));
    EXPECT_TRUE(host.shouldSuppressClosedSubagentUI("a", std::nullopt));
    EXPECT_FALSE(host.shouldSuppressClosedSubagentUI("b", std::nullopt));
    EXPECT_FALSE(host.shouldSuppressClosedSubagentUI("gone", "agent-1"));
}

struct StatusDriverTick : StatusDriverDrains {
    /// A working card that has been silent past the back-stop once the clock reaches 400 s.
    SessionSnapshot& silentWorkingCard(const std::string& sessionId) {
        SessionSnapshot& card = host.addCard(sessionId);
        card.setStatus(AgentActivity::working, clock.now());
        return card;
    }
};

TEST_F(StatusDriverTick, ATickOverNoCardsDoesNothing) {
    host.advanceStatusClock();
    EXPECT_EQ(host.calls, Calls{});
}

TEST_F(StatusDriverTick, AChangedCardIsStoredBeforeItsEffectsRunAndNoRedrawFollows) {
    silentWorkingCard("a");
    clock.at(400);
    std::optional<StatusSideState> storedWhenRun;
    host.onExecuteEffect = [&](const SideEffect&, const std::string& sessionId) {
        storedWhenRun = host.cards.at(sessionId).sideState;
    };

    host.advanceStatusClock();

    EXPECT_EQ(host.calls, Calls{"executeEffect(sniffTranscriptTail(a), a)"});
    EXPECT_EQ(storedWhenRun, StatusSideState::sniffPending);
}

TEST_F(StatusDriverTick, ACardRemovedByAnEarlierCardsEffectIsSkipped) {
    silentWorkingCard("a");
    silentWorkingCard("b");
    silentWorkingCard("c");
    clock.at(400);
    host.onExecuteEffect = [&](const SideEffect&, const std::string& sessionId) {
        if (sessionId == "a")
            host.cards.erase("b");
    };

    host.advanceStatusClock();

    EXPECT_EQ(host.calls, (Calls{"executeEffect(sniffTranscriptTail(a), a)",
                                 "executeEffect(sniffTranscriptTail(c), c)"}));
    EXPECT_FALSE(host.cards.contains("b"));
}

TEST_F(StatusDriverTick, OnlyCardsWhoseFingerprintChangedAreStored) {
    SessionSnapshot& flare = host.addCard("flare");
    flare.setStatus(AgentActivity::finishedFlare, clock.now());
    const SessionSnapshot quiet = host.addCard("quiet");
    clock.at(601);

    host.advanceStatusClock();

    EXPECT_EQ(host.cards.at("flare").status, AgentActivity::idle);
    EXPECT_EQ(host.cards.at("flare").enteredBucketAt, kScriptStart);
    EXPECT_EQ(host.cards.at("quiet"), quiet);
    EXPECT_EQ(host.calls, Calls{});
}

TEST(StatusTickFingerprint, EveryFieldItNamesTellsTwoCardsApart) {
    SteppingClock clock;
    const SessionSnapshot base(std::nullopt, clock.clock());
    const std::vector<std::pair<std::string, std::function<void(SessionSnapshot&)>>> changes = {
        {"status", [&](SessionSnapshot& card) { card.setStatus(AgentActivity::working, clock.now()); }},
        {"subagents", [](SessionSnapshot& card) { addSubagent(card, "a1", AgentActivity::working); }},
        {"closed subagents", [](SessionSnapshot& card) { card.closedSubagentIds.insert("a1"); }},
        {"recorded deaths", [](SessionSnapshot& card) { card.recordedSubagentDeaths.push_back("gone"); }},
        {"failure",
         [](SessionSnapshot& card) {
             card.failure = FailureInfo{"API Error", std::nullopt, {}};
         }},
        {"failure acknowledged", [](SessionSnapshot& card) { card.failureAcknowledged = true; }},
        {"side state", [](SessionSnapshot& card) { card.sideState = StatusSideState::sniffPending; }},
        {"prompts",
         [&](SessionSnapshot& card) { card.openPrompt(prompt("p", PromptOrigin::socket), clock.now()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        SessionSnapshot changed = base;
        change(changed);
        EXPECT_NE(StatusTickFingerprint(changed), StatusTickFingerprint(base));
    }

    SessionSnapshot failed = base;
    failed.failure = FailureInfo{"API Error", std::nullopt, {}};
    SessionSnapshot otherReason = failed;
    otherReason.failure->reason = "rate limit";
    EXPECT_NE(StatusTickFingerprint(failed), StatusTickFingerprint(otherReason));

    SessionSnapshot stamped = base;
    stamped.lastActivity += 5min;
    stamped.enteredBucketAt += 5min;
    stamped.cwd = "/elsewhere";
    EXPECT_EQ(StatusTickFingerprint(stamped), StatusTickFingerprint(base));
}

} // namespace
} // namespace vidav
