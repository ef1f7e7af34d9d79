#include "StatusEngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vidav {
namespace {

using namespace vidav::testing;

const std::string kSilent = "subagent Explore stopped responding";

void addSilentSubagent(SessionSnapshot& session, const std::string& agentId, AgentActivity status,
                       std::optional<std::string> tool = std::nullopt) {
    addSubagent(session, agentId, status);
    session.subagents.at(agentId).currentTool = std::move(tool);
}

TEST(StatusEngineSubagents, SilentSubagentsAreReapedAtTheirThresholds) {
    struct Case {
        std::string name;
        AgentActivity status;
        std::optional<std::string> tool;
        std::optional<PaneStatus> pane;
        double tickAt;
        bool reaped;
    };
    const std::vector<Case> cases = {
        {"silent 1199 s", AgentActivity::working, std::nullopt, std::nullopt, 1199, false},
        {"silent 1200 s", AgentActivity::working, std::nullopt, std::nullopt, 1200, true},
        {"waiting, silent 1200 s", AgentActivity::needsInput, std::nullopt, std::nullopt, 1200, true},
        {"in a tool 7199 s", AgentActivity::working, "Bash", std::nullopt, 7199, false},
        {"in a tool 7200 s", AgentActivity::workingBackground, "Bash", std::nullopt, 7200, true},
        {"idle, however long", AgentActivity::idle, std::nullopt, std::nullopt, 100000, false},
        {"while the pane works", AgentActivity::working, std::nullopt, PaneStatus::working, 5000, false},
        {"while the pane is blocked", AgentActivity::working, std::nullopt, PaneStatus::blocked, 5000, false},
        {"while the pane rests", AgentActivity::working, std::nullopt, PaneStatus::done, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        addSilentSubagent(harness.session, "a1", c.status, c.tool);
        if (c.pane)
            harness.feed(0, StatusInput::witnessSample({*c.pane, false}));
        harness.feed(c.tickAt, StatusInput::tick("s1"));
        EXPECT_EQ(harness.session.subagents.contains("a1"), !c.reaped);
        EXPECT_EQ(harness.session.closedSubagentIds.contains("a1"), c.reaped);
        EXPECT_EQ(harness.session.reapedSubagentDeaths.contains("a1"), c.reaped);
        if (c.reaped) {
            const ReapedSubagentDeath& death = harness.session.reapedSubagentDeaths.at("a1");
            EXPECT_EQ(death.reason, kSilent);
            EXPECT_EQ(death.agentType, "Explore");
            EXPECT_FALSE(death.isAbsorbed());
        }
    }
}

TEST(StatusEngineSubagents, ReapingLetsTheParentRestAndAccountsTheDeathOnceThePaneRests) {
    EngineHarness harness;
    runScript(harness,
              {{0, hook("UserPromptSubmit")}, {1, StatusInput::witnessSample({PaneStatus::idle, false})}});
    addSilentSubagent(harness.session, "b", AgentActivity::working);
    addSilentSubagent(harness.session, "a", AgentActivity::working);
    harness.feed(1200, hook("Stop"));
    EXPECT_EQ(harness.session.status, AgentActivity::working) << "live subagents hold the parent";

    harness.feed(1300, StatusInput::tick("s1"));
    EXPECT_TRUE(harness.session.subagents.empty());
    EXPECT_TRUE(harness.session.recordedSubagentDeaths.empty()) << "accounted in the same tick";
    for (const char* id : {"a", "b"}) {
        EXPECT_TRUE(harness.session.reapedSubagentDeaths.at(id).pinned);
        EXPECT_EQ(harness.session.reapedSubagentDeaths.at(id).sealedAt, atSecond(1300));
    }
    EXPECT_EQ(harness.session.stoppedSubagentCount(), 2);
}

TEST(StatusEngineSubagents, AReapDuringAUsageLimitStallIsAbsorbed) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    addSilentSubagent(harness.session, "a1", AgentActivity::working);
    harness.session.limitStall =
        LimitStall::make("rate_limit", "limit", std::nullopt, kScriptStart, LimitStall::Source::transcript);
    harness.feed(1200, StatusInput::tick("s1"));
    const ReapedSubagentDeath& death = harness.session.reapedSubagentDeaths.at("a1");
    EXPECT_TRUE(death.absorbedByLimit);
    EXPECT_FALSE(death.pinned);
    EXPECT_TRUE(harness.session.recordedSubagentDeaths.empty());
    EXPECT_EQ(harness.session.stoppedSubagentCount(), 0);
}

TEST(StatusEngineSubagents, SubagentStopFailuresCloseQuietlyOrRecordADeath) {
    struct Case {
        std::string name;
        JSONValue payload;
        std::string reason;
        bool queued;
        bool byLimit;
        bool byServer;
    };
    const std::vector<Case> cases = {
        {"a usage limit",
         {{"error", " rate_limit "}},
         "subagent Explore stopped at the usage limit",
         false,
         true,
         false},
        {"a server error",
         {{"error", "Server_Error"}},
         "subagent Explore stopped on a server error",
         false,
         false,
         true},
        {"another error",
         {{"error", "overloaded"}, {"last_assistant_message", "busy"}},
         "subagent Explore stopped: overloaded",
         true,
         false,
         false},
        {"no error",
         {{"last_assistant_message", "gave up"}},
         "subagent Explore stopped: gave up",
         true,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        addSubagent(harness.session, "a1", AgentActivity::working);
        JSONValue payload = c.payload;
        payload["agent_id"] = " a1 ";
        harness.feed(5, hook("StopFailure", payload));
        EXPECT_FALSE(harness.session.subagents.contains("a1"));
        EXPECT_TRUE(harness.session.closedSubagentIds.contains("a1"));
        const ReapedSubagentDeath& death = harness.session.reapedSubagentDeaths.at("a1");
        EXPECT_EQ(death.reason, c.reason);
        EXPECT_EQ(death.absorbedByLimit, c.byLimit);
        EXPECT_EQ(death.absorbedByServerError, c.byServer);
        EXPECT_EQ(harness.session.recordedSubagentDeaths,
                  c.queued ? std::vector<std::string>{c.reason} : std::vector<std::string>{});
        EXPECT_EQ(harness.session.status, AgentActivity::working) << "a death never moves the parent itself";

        // A second stop failure of the same id records nothing more.
        harness.feed(6, hook("StopFailure", payload));
        EXPECT_EQ(harness.session.reapedSubagentDeaths.size(), 1u);
        EXPECT_EQ(harness.session.recordedSubagentDeaths.size(), c.queued ? 1u : 0u);
    }
}

TEST(StatusEngineSubagents, AnUnknownSubagentTakesItsTypeFromThePayload) {
    struct Case {
        JSONValue payload;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{{"agent_type", " Plan "}}, "subagent Plan stopped: the turn ended abnormally"},
        {{{"agent_type", " "}, {"agentType", "Review"}},
         "subagent Review stopped: the turn ended abnormally"},
        {{{"agent_type", 7}}, "subagent Agent stopped: the turn ended abnormally"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        EngineHarness harness;
        JSONValue payload = c.payload;
        payload["agent_id"] = "x";
        harness.feed(5, hook("StopFailure", payload));
        EXPECT_EQ(harness.session.reapedSubagentDeaths.at("x").reason, c.reason);
    }
}

TEST(StatusEngineSubagents, DeathsArePinnedAtTurnEndAndAbsorbedByALaterStall) {
    EngineHarness harness;
    harness.feed(0, hook("UserPromptSubmit"));
    addSubagent(harness.session, "a1", AgentActivity::working);
    addSubagent(harness.session, "a2", AgentActivity::working);
    harness.feed(1, hook("StopFailure", {{"agent_id", "a1"}, {"error", "overloaded"}}));
    harness.feed(2, hook("StopFailure", {{"agent_id", "a2"}, {"error", "api_error"}}));
    EXPECT_EQ(harness.session.recordedSubagentDeaths.size(), 2u);

    harness.feed(10, hook("Stop"));
    EXPECT_TRUE(harness.session.recordedSubagentDeaths.empty());
    for (const char* id : {"a1", "a2"}) {
        EXPECT_TRUE(harness.session.reapedSubagentDeaths.at(id).pinned);
        EXPECT_EQ(harness.session.reapedSubagentDeaths.at(id).sealedAt, atSecond(10));
    }
    EXPECT_EQ(harness.session.stoppedSubagentCount(), 2);

    harness.feed(
        20, StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit", std::nullopt,
                                                              atSecond(20), LimitStall::Source::transcript),
                                            false));
    EXPECT_TRUE(harness.session.reapedSubagentDeaths.at("a1").absorbedByLimit);
    EXPECT_TRUE(harness.session.reapedSubagentDeaths.at("a2").absorbedByLimit);
    EXPECT_EQ(harness.session.stoppedSubagentCount(), 0);
}

TEST(StatusEngineSubagents, AStallWithdrawsAFailureMadeOnlyOfItsDeaths) {
    const std::string a = "subagent Explore stopped: overloaded";
    const std::string b = "subagent Explore stopped: api error";
    struct Case {
        std::string name;
        std::string failureReason;
        bool acknowledged;
        bool withdrawn;
    };
    const std::vector<Case> cases = {
        {"A then B", a + "; " + b, false, true},
        {"B then A", b + "; " + a, false, true},
        {"three parts", a + "; " + b + "; disk full", false, false},
        {"only A", a, false, false},
        {"already seen", a + "; " + b, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness harness;
        harness.feed(0, hook("UserPromptSubmit"));
        addSubagent(harness.session, "a1", AgentActivity::working);
        addSubagent(harness.session, "a2", AgentActivity::working);
        harness.feed(1, hook("StopFailure", {{"agent_id", "a1"}, {"error", "overloaded"}}));
        harness.feed(2, hook("StopFailure", {{"agent_id", "a2"}, {"error", "api_error"}}));
        harness.feed(10, hook("Stop"));
        harness.feed(10, StatusInput::failureDetected({c.failureReason, std::nullopt, atSecond(10)}, false));
        if (c.acknowledged)
            harness.session.failureAcknowledged = true;
        ASSERT_EQ(harness.session.status, AgentActivity::needsInput);

        harness.feed(20, StatusInput::limitStallDetected(*LimitStall::make("rate_limit", "limit",
                                                                           std::nullopt, atSecond(20),
                                                                           LimitStall::Source::transcript),
                                                         false));
        EXPECT_EQ(harness.session.failure.has_value(), !c.withdrawn);
        EXPECT_EQ(harness.session.status, c.withdrawn ? AgentActivity::idle : AgentActivity::needsInput);
    }
}

TEST(StatusEngineSubagents, ALateSignOfLifeUndoesTheDeath) {
    const std::string a = "subagent Explore stopped: overloaded";
    const std::string b = "subagent Explore stopped: api error";
    const auto setUp = [&](EngineHarness& harness) {
        harness.feed(0, hook("UserPromptSubmit"));
        addSubagent(harness.session, "a1", AgentActivity::working);
        addSubagent(harness.session, "a2", AgentActivity::working);
        harness.feed(1, hook("StopFailure", {{"agent_id", "a1"}, {"error", "overloaded"}}));
        harness.feed(2, hook("StopFailure", {{"agent_id", "a2"}, {"error", "api_error"}}));
    };

    // A pinned death leaves its part of the failure it was sealed into.
    EngineHarness pinned;
    setUp(pinned);
    pinned.feed(10, hook("Stop"));
    pinned.feed(10, StatusInput::failureDetected({a + "; " + b, "retry", atSecond(10)}, false));
    const auto undone = pinned.engine.applyCompletionFromReapedSubagent("a1", pinned.session, atSecond(30));
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone->reason, a);
    EXPECT_FALSE(pinned.session.closedSubagentIds.contains("a1"));
    ASSERT_TRUE(pinned.session.failure.has_value());
    EXPECT_EQ(*pinned.session.failure, (FailureInfo{b, "retry", atSecond(10)}));

    // The last part going withdraws the failure; the card goes back to what it still does.
    pinned.engine.applyCompletionFromReapedSubagent("a2", pinned.session, atSecond(31));
    EXPECT_FALSE(pinned.session.failure.has_value());
    EXPECT_EQ(pinned.session.status, AgentActivity::idle);

    // An unpinned death only leaves the queue.
    EngineHarness queued;
    setUp(queued);
    queued.engine.applyCompletionFromReapedSubagent("a2", queued.session, atSecond(5));
    EXPECT_EQ(queued.session.recordedSubagentDeaths, std::vector<std::string>{a});
    EXPECT_FALSE(queued.session.reapedSubagentDeaths.contains("a2"));

    // Nothing to undo.
    const SessionSnapshot before = queued.session;
    EXPECT_FALSE(
        queued.engine.applyCompletionFromReapedSubagent("zz", queued.session, atSecond(6)).has_value());
    EXPECT_EQ(queued.session.recordedSubagentDeaths, before.recordedSubagentDeaths);
    EXPECT_EQ(queued.session.closedSubagentIds, before.closedSubagentIds);
}

} // namespace
} // namespace vidav
