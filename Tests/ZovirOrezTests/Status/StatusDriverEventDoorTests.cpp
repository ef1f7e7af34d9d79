#include "FakeHost.h"

#include "ZovirOrez/Status/EventReducer.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace vidav::testing;
using Calls = std::vector<std::string>;
using Ids = std::vector<std::string>;

HookEvent fixtureEvent(const std::string& name) {
    auto payload = parseJSON(readFile(sharedFixture("claude-code/bash-turn/" + name + ".json")));
    EXPECT_TRUE(payload.has_value()) << name;
    auto event = HookEvent::fromJSON(payload.value_or(JSONValue::object()));
    EXPECT_TRUE(event.has_value()) << name;
    return event.value_or(HookEvent{});
}

/// A fake host whose `handleEvent` runs the door, as the application's does.
struct DoorHost {
    explicit DoorHost(const SteppingClock& clock) : host(clock) {
        host.onHandleEvent = [this](const HookEvent& event) { host.eventDoor(event); };
    }
    FakeHost host;
};

TEST(StatusDriverEventDoor, DropsWithoutACardOrANotification) {
    struct Case {
        const char* name;
        JSONValue payload;
    };
    const Case cases[] = {
        {"git agent worktree", {{"cwd", "/home/dev/project/.git/worktrees/agent-a1b2"}}},
        {"claude agent worktree", {{"cwd", "/home/dev/.claude/worktrees/agent-7/src"}}},
        {"codex placeholder without cwd", {{"_source", "codex"}}},
        {"codex placeholder at the root", {{"_source", "codex"}, {"cwd", "/"}}},
        {"codex placeholder at a padded root", {{"_source", "codex"}, {"cwd", " / "}}},
        {"codex run without a rollout",
         {{"_source", "codex"}, {"cwd", "/home/dev/project"}, {"transcript_path", nullptr}}},
        {"internal codex run",
         {{"_source", "codex"}, {"cwd", "/home/dev/project"}, {"transcript_path", "/r/internal.jsonl"}}},
    };
    for (const Case& c : cases) {
        SteppingClock clock;
        DoorHost door(clock);
        FakeHost& host = door.host;
        host.internalRolloutPaths = {"/r/internal.jsonl"};
        JSONValue payload = c.payload;
        payload["hook_event_name"] = "PreToolUse";
        payload["session_id"] = "s1";
        // `hookEvent` would drop the null transcript path.
        host.eventDoor(*HookEvent::fromJSON(payload));
        EXPECT_TRUE(host.cards.empty()) << c.name;
        for (const std::string& call : host.calls)
            EXPECT_TRUE(call.starts_with("hostAdoptedEvent(") || call.starts_with("codexRolloutIsInternal("))
                << c.name << ": " << call;
    }
}

TEST(StatusDriverEventDoor, AdmitsCodexEventsThatCarryTheirRun) {
    const JSONValue payloads[] = {
        {{"_source", "codex"}, {"transcript_path", "/r/rollout.jsonl"}},
        {{"_source", "codex"}, {"cwd", "/"}, {"transcript_path", "/r/rollout.jsonl"}},
        {{"_source", "codex"}, {"cwd", "/home/dev/project"}},
    };
    for (const JSONValue& payload : payloads) {
        SteppingClock clock;
        DoorHost door(clock);
        FakeHost& host = door.host;
        host.eventDoor(hookEvent("PreToolUse", payload));
        EXPECT_TRUE(host.cards.contains("s1")) << payload.dump();
    }

    // A known card's own event passes even when its rollout is internal.
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.addCard("s1", "codex");
    host.internalRolloutPaths = {"/r/rollout.jsonl"};
    host.eventDoor(hookEvent("Stop", {{"_source", "codex"}, {"transcript_path", "/r/rollout.jsonl"}}));
    EXPECT_EQ(host.callsTo("driverEventDone").size(), 1u);
    EXPECT_TRUE(host.callsTo("codexRolloutIsInternal").empty());
}

TEST(StatusDriverEventDoor, HandsACodexEventBackAddressedToTheCardThatTracksIt) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.addCard("card-1", "codex").providerSessionId = "thread-9";
    host.addCard("codexapp:thread-7", "codex");

    host.eventDoor(hookEvent(
        "PreToolUse", {{"_source", "codex"}, {"cwd", "/home/dev/project"}, {"session_id", "thread-9"}}));
    host.eventDoor(hookEvent(
        "PreToolUse", {{"_source", "codex"}, {"cwd", "/home/dev/project"}, {"session_id", "thread-7"}}));
    EXPECT_EQ(host.callsTo("handleEvent"),
              (Calls{"handleEvent(PreToolUse@card-1)", "handleEvent(PreToolUse@codexapp:thread-7)"}));
    EXPECT_EQ(host.callsTo("driverEventLanded"),
              (Calls{"driverEventLanded(PreToolUse@card-1, card-1, false)",
                     "driverEventLanded(PreToolUse@codexapp:thread-7, codexapp:thread-7, false)"}));
    EXPECT_EQ(host.cards.size(), 2u);

    // A remote payload is never re-addressed: it lands on a card of its own.
    host.calls.clear();
    const HookEvent remote = hookEvent("PreToolUse", {{"_source", "codex"},
                                                      {"cwd", "/home/dev/project"},
                                                      {"session_id", "thread-9"},
                                                      {"_remote_host_id", "h1"}});
    EXPECT_EQ(host.codexAdoptedEvent(remote), std::nullopt);
    host.eventDoor(remote);
    EXPECT_TRUE(host.callsTo("handleEvent").empty());
    EXPECT_EQ(host.cards.size(), 3u);
}

TEST(StatusDriverEventDoor, TheHostsAdoptionComesFirst) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.adoptEvent = [](const HookEvent& event) -> std::optional<HookEvent> {
        if (event.sessionId != "child")
            return std::nullopt;
        return StatusDriverRouting::readdressed(event, "parent");
    };
    host.eventDoor(hookEvent("PreToolUse", {{"session_id", "child"}}));
    EXPECT_EQ(host.callsTo("handleEvent"), (Calls{"handleEvent(PreToolUse@parent)"}));
    EXPECT_EQ(host.cards.size(), 1u);
    EXPECT_TRUE(host.cards.contains("parent"));
}

TEST(StatusDriverEventDoor, AFirstPreToolUseRunsTheFixedSequence) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    const HookEvent event = fixtureEvent("03-PreToolUse");
    const std::string sid = *event.sessionId;
    const std::string at = "PreToolUse@" + sid;

    SessionMap reference;
    Calls effects;
    for (const SideEffect& effect : EventReducer::reduceEvent(reference, event, 20, host.engine))
        effects.push_back("executeEffect(" + describe(effect) + ", " + sid + ")");
    ASSERT_FALSE(effects.empty());

    host.eventDoor(event);
    Calls expected = {
        "hostAdoptedEvent(" + at + ")",
        "driverWithdrawStandaloneCodexSubagentCard(" + at + ", " + sid + ")",
        "repairProviderIdentityIfContradicted(" + at + ")",
        "driverEventReduced(" + at + ", " + sid + ", PreToolUse, nil)",
        "driverEventWillRunEffects(" + at + ", " + sid + ")",
    };
    expected.insert(expected.end(), effects.begin(), effects.end());
    expected.push_back("driverEventLanded(" + at + ", " + sid + ", true)");
    expected.push_back("driverEventDone(" + at + ", " + sid + ", PreToolUse)");
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(host.cards.at(sid), reference.at(sid));
    EXPECT_TRUE(host.toolUses.contains("toolu_60198fb6f6af4922a532"));

    host.calls.clear();
    host.eventDoor(event);
    EXPECT_EQ(host.callsTo("driverEventLanded"),
              (Calls{"driverEventLanded(" + at + ", " + sid + ", false)"}));
}

TEST(StatusDriverEventDoor, AnEventWithoutSessionLandsOnTheDefaultCard) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.eventDoor(hookEvent("PreToolUse", {{"session_id", nullptr}}));
    EXPECT_EQ(host.cards.size(), 1u);
    EXPECT_TRUE(host.cards.contains("default"));
}

TEST(StatusDriverEventDoor, AWaitingCardsQuestionsGoToTheBackOnActivityOnly) {
    struct Case {
        const char* event;
        bool requeued;
    };
    const Case cases[] = {
        {"PreToolUse", true},  {"PostToolUse", true}, {"Notification", false},
        {"PreCompact", false}, {"SessionEnd", false}, {"SessionStart", false},
    };
    for (const Case& c : cases) {
        SteppingClock clock;
        DoorHost door(clock);
        FakeHost& host = door.host;
        host.addCard("s1").status = AgentActivity::needsInput;
        host.questions = {FakeQuestion::make("s1", "q1"), FakeQuestion::make("s2", "q2"),
                          FakeQuestion::make("s1", "q3"), FakeQuestion::make("s3", "q4")};
        host.eventDoor(hookEvent(c.event));
        EXPECT_EQ(host.questionIds(),
                  c.requeued ? (Ids{"q2", "q4", "q1", "q3"}) : (Ids{"q1", "q2", "q3", "q4"}))
            << c.event;
        EXPECT_EQ(host.callsTo("driverShowNextPending").size(), c.requeued ? 1u : 0u) << c.event;
        EXPECT_TRUE(host.answeredQuestionIds.empty()) << c.event;
    }
}

TEST(StatusDriverEventDoor, OnlyATypedPromptCountsAsHuman) {
    struct Case {
        const char* name;
        JSONValue payload;
        bool humanPrompt;
        bool sealVetoed;
    };
    const Case cases[] = {
        {"typed", {{"prompt", "fix it"}}, true, false},
        {"blank", {{"prompt", " \n"}}, false, true},
        {"task notification", {{"prompt", "  <task-notification>done"}}, false, true},
        {"from a subagent", {{"prompt", "fix it"}, {"agent_id", "a1"}}, true, true},
        {"from a folded child", {{"prompt", "fix it"}, {"_folded_child", true}}, false, false},
    };
    for (const Case& c : cases) {
        SteppingClock clock;
        DoorHost door(clock);
        FakeHost& host = door.host;
        SessionSnapshot& card = host.addCard("s1");
        card.sealVetoed = true;
        card.exitSealed = true;
        host.eventDoor(hookEvent("UserPromptSubmit", c.payload));
        EXPECT_EQ(host.callsTo("driverHumanPromptArrived").size(), c.humanPrompt ? 1u : 0u) << c.name;
        EXPECT_EQ(host.cards.at("s1").sealVetoed, c.sealVetoed) << c.name;
        EXPECT_FALSE(host.cards.at("s1").exitSealed) << c.name;
    }
}

TEST(StatusDriverEventDoor, AnIdleCardRepointsTheActiveSessionUnlessItStopped) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.addCard("s1");
    host.eventDoor(hookEvent("SessionStart"));
    ASSERT_EQ(host.cards.at("s1").status, AgentActivity::idle);
    EXPECT_EQ(host.callsTo("driverRepointActiveSession"), (Calls{"driverRepointActiveSession(s1)"}));

    host.calls.clear();
    host.eventDoor(hookEvent("Stop"));
    ASSERT_EQ(host.cards.at("s1").status, AgentActivity::idle);
    EXPECT_TRUE(host.callsTo("driverRepointActiveSession").empty());
}

TEST(StatusDriverEventDoor, ASessionStartKeepsTheAsksOfFoldedChildrenOpen) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    SessionSnapshot& parent = host.addCard("parent");
    parent.openPrompts = {prompt("conn:5", PromptOrigin::socket), prompt("conn:6", PromptOrigin::socket)};
    parent.status = AgentActivity::needsInput;
    host.permissions = {FakePermission::make("parent", "conn:5",
                                             {{"_folded_child", true}, {"_folded_child_session", "child-1"}}),
                        FakePermission::make("parent", "conn:6")};

    host.eventDoor(hookEvent("SessionStart", {{"session_id", "parent"}}));
    const SessionSnapshot& after = host.cards.at("parent");
    Ids open;
    for (const OpenPrompt& p : after.openPrompts)
        open.push_back(p.id);
    EXPECT_EQ(open, (Ids{"conn:5"}));
    EXPECT_TRUE(after.childTaskEpisodeChildren.contains("child-1"));
}

TEST(StatusDriverEventDoor, ASessionStartKeepsChildTasksWaiting) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    SessionSnapshot& parent = host.addCard("parent");
    parent.openPrompts = {prompt("child:1", PromptOrigin::childTask)};
    parent.status = AgentActivity::needsInput;

    host.eventDoor(hookEvent("SessionStart", {{"session_id", "parent"}}));
    const SessionSnapshot& after = host.cards.at("parent");
    ASSERT_EQ(after.openPrompts.size(), 1u);
    EXPECT_EQ(after.openPrompts.front().id, "child:1");
    EXPECT_EQ(after.status, AgentActivity::needsInput);
}

TEST(StatusDriverEventDoor, FoldedAskHelpersTellAskersApart) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.permissions = {
        FakePermission::make("parent", "conn:1", {{"_folded_child", true}, {"_folded_child_session", "c1"}}),
        FakePermission::make("parent", "conn:2"), FakePermission::make("other", "conn:3")};
    host.questions = {FakeQuestion::make("parent", "q1", FakeQuestionChannel::hook, false,
                                         {{"_folded_child", true}, {"_folded_child_session", "c2"}})};

    EXPECT_EQ(host.foldedAsker("conn:1"), "c1");
    EXPECT_EQ(host.foldedAsker("q1"), "c2");
    EXPECT_EQ(host.foldedAsker("conn:2"), std::nullopt);
    EXPECT_EQ(host.foldedAskPromptIds("parent", hookEvent("Stop", {{"session_id", "parent"}})),
              (std::set<std::string>{"conn:1", "q1"}));
    EXPECT_EQ(host.foldedAskPromptIds(
                  "parent", hookEvent("Stop", {{"_folded_child", true}, {"_folded_child_session", "c1"}})),
              (std::set<std::string>{"conn:2", "q1"}));

    // Without any folded ask, an event that names no asker finds none.
    host.permissions = {FakePermission::make("parent", "conn:2")};
    host.questions.clear();
    EXPECT_TRUE(host.foldedAskPromptIds("parent", hookEvent("Stop")).empty());
}

TEST(StatusDriverEventDoor, TellsWhetherTheUserIsBusyWithACardsAsk) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    host.permissions = {FakePermission::make("s1", "conn:1"), FakePermission::make(std::nullopt, "conn:2")};
    host.questions = {FakeQuestion::make("s2", "q1")};
    EXPECT_FALSE(host.sessionHoldsEngagedPrompt("s1"));
    host.engagedPromptIds = {"conn:1", "q1"};
    EXPECT_TRUE(host.sessionHoldsEngagedPrompt("s1"));
    EXPECT_TRUE(host.sessionHoldsEngagedPrompt("s2"));
    EXPECT_FALSE(host.sessionHoldsEngagedPrompt("default"));
    host.engagedPromptIds = {"conn:2"};
    EXPECT_TRUE(host.sessionHoldsEngagedPrompt("default"));
}

TEST(StatusDriverEventDoor, ARealBashTurnLeavesOneCardWithOneBashCall) {
    SteppingClock clock;
    DoorHost door(clock);
    FakeHost& host = door.host;
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse",
                             "05-Stop", "06-SessionEnd"})
        host.handleEvent(fixtureEvent(name));

    ASSERT_EQ(host.cards.size(), 1u);
    const SessionSnapshot& card = host.cards.begin()->second;
    ASSERT_EQ(card.toolHistory.size(), 1u);
    EXPECT_EQ(card.toolHistory.front().tool, "Bash");
    EXPECT_TRUE(card.openPrompts.empty());
    EXPECT_TRUE(host.toolUses.empty());
    EXPECT_EQ(host.callsTo("driverEventDone").size(), 6u);
}

} // namespace
} // namespace vidav
