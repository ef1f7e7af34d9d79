#include "Vidav/Card/CardPresenter.h"

#include "../Panel/PanelHookScenario.h"
#include "Vidav/Card/CardDwellZone.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::PanelHookScenario;
using testing::TestClock;

CardText presenterEnglish() {
    return [](std::string_view key, const std::vector<std::string>& arguments) {
        return L10n::shared().format(key, arguments);
    };
}

class CardPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::shared().setLanguage("en"); }
    void TearDown() override { L10n::shared().setLanguage("system"); }

    SessionSnapshot record(AgentActivity status = AgentActivity::working) {
        SessionSnapshot session(std::nullopt, clock.clock());
        session.status = status;
        session.cwd = "/work/vidav";
        return session;
    }
    CardPresentation present(const SessionSnapshot& session, CardInputs inputs = {},
                             CardSettings settings = {}, std::optional<TimePoint> now = std::nullopt) {
        if (inputs.sessionId.empty())
            inputs.sessionId = "s1";
        return CardPresenter::present(session, inputs, settings, now.value_or(clock.now()), strings,
                                      presenterEnglish());
    }
    static bool hasRow(const CardPresentation& card, CardRow row) {
        return std::find(card.rows.begin(), card.rows.end(), row) != card.rows.end();
    }
    /// The chip of that kind, copied out: callers pass presentations made in place.
    static std::optional<CardChip> chip(const CardPresentation& card, CardChip::Kind kind) {
        for (const auto& each : card.metaRun)
            if (each.kind == kind)
                return each;
        return std::nullopt;
    }

    TestClock clock{TimePoint{} + 1'000'000s};
    L10nPanelStrings strings;
};

TEST_F(CardPresenterTest, FrameByStateSurfaceAndPin) {
    struct Case {
        const char* name;
        AgentActivity status;
        bool completion;
        bool pinned;
        bool failure;
        bool askRow;
        double padH, padV, outer;
        ThemeColor edge;
        double edgeOpacity;
        double footLight;
    };
    const Case cases[] = {
        {"ask row", AgentActivity::needsInput, false, false, false, true, 14, 6, 0, VidavTheme::cardEdge, 1,
         0.42},
        {"ask on completion surface", AgentActivity::needsInput, true, false, false, false, 13, 8, 6,
         VidavTheme::cardEdge, 1, 0.42},
        {"working", AgentActivity::working, false, false, false, false, 13, 8, 6, VidavTheme::cardEdge, 1,
         0.16},
        {"pinned with failure", AgentActivity::idle, false, true, true, false, 13, 8, 6, VidavTheme::alert,
         0.55, 0.16},
        {"pinned", AgentActivity::idle, false, true, false, false, 13, 8, 6, VidavTheme::needsYou, 0.55,
         0.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSnapshot session = record(c.status);
        if (c.failure)
            session.failure = FailureInfo{.reason = "boom"};
        const auto frame = present(session, {.isCompletion = c.completion, .isPinned = c.pinned}).frame;
        EXPECT_EQ(frame.askRow, c.askRow);
        EXPECT_EQ(frame.raised, !c.askRow);
        EXPECT_EQ(frame.paddingHorizontal, c.padH);
        EXPECT_EQ(frame.paddingTop, c.padV);
        EXPECT_EQ(frame.paddingBottom, c.padV);
        EXPECT_EQ(frame.outerHorizontal, c.outer);
        EXPECT_EQ(frame.edge, c.edge);
        EXPECT_EQ(frame.edgeOpacity, c.edgeOpacity);
        EXPECT_EQ(frame.footLightOpacity, c.footLight);
        EXPECT_EQ(frame.nicheFill,
                  c.status == AgentActivity::needsInput ? VidavTheme::wellWarm : VidavTheme::wellFill);
    }
    SessionSnapshot virare = record(AgentActivity::idle);
    virare.source = "virare";
    const auto frame = present(virare).frame;
    EXPECT_EQ(frame.mascotSize, 34);
    EXPECT_EQ(frame.stageColumnWidth, 96);
    EXPECT_FALSE(frame.nicheFill);
    EXPECT_EQ(present(record()).frame.mascotSize, 38);
    EXPECT_FALSE(present(record(), {}, CardSettings{.stageNiche = false}).frame.nicheFill);
}

TEST_F(CardPresenterTest, StateWordsAndThePriorityMarkDrawnOnce) {
    struct Case {
        const char* name;
        AgentActivity status;
        bool sealed;
        bool agentListQuiet;
        bool stall;
        bool pending;
        std::optional<PanelTerm> word;
        const char* text;
    };
    const Case cases[] = {
        {"working", AgentActivity::working, false, false, false, false, PanelTerm::working, "Working"},
        {"sealed while waiting", AgentActivity::needsInput, true, false, false, false, PanelTerm::done,
         "Done"},
        {"waiting", AgentActivity::needsInput, false, false, false, false, std::nullopt, ""},
        {"agent list quiet", AgentActivity::idle, false, true, false, false, std::nullopt, ""},
        {"agent list quiet but sealed", AgentActivity::idle, true, true, false, false, PanelTerm::done,
         "Done"},
        {"at limit", AgentActivity::idle, false, false, true, false, PanelTerm::atLimit, "At limit"},
        {"pending", AgentActivity::finishedFlare, false, false, false, true, PanelTerm::pending, "Pending"},
        {"backlog", AgentActivity::idle, false, false, false, false, PanelTerm::idle, "Backlog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSnapshot session = record(c.status);
        session.parked = true;
        if (c.agentListQuiet) {
            session.claudeAgentListOnly = true;
            session.claudeAgentListActivity = ClaudeAgentList::Activity::waiting;
        }
        if (c.stall)
            session.limitStall = LimitStall{.sentence = "limit"};
        const auto card = present(session, {.isSealed = c.sealed, .isPending = c.pending});
        EXPECT_EQ(card.identity.stateWord, c.word);
        EXPECT_EQ(card.identity.stateWordText, c.text);
        // The mark stands before the word when there is one, else at the head of the meta run: never both.
        const bool inMeta =
            !card.metaRun.empty() && card.metaRun.front().kind == CardChip::Kind::priorityMark;
        EXPECT_EQ(card.identity.priorityMarkBeforeWord, c.word.has_value());
        EXPECT_EQ(inMeta, !c.word.has_value());
        EXPECT_EQ(std::count_if(card.metaRun.begin(), card.metaRun.end(),
                                [](const auto& chip) { return chip.kind == CardChip::Kind::priorityMark; }),
                  c.word ? 0 : 1);
    }
    SessionSnapshot parked = record(AgentActivity::working);
    parked.parked = true;
    EXPECT_EQ(present(parked).identity.stateWordSpoken, "Working, priority");
}

TEST_F(CardPresenterTest, ShortSessionIdCountsCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab-cd-ef", "ab-c"},
        {"abc", "abc"},
        {"5f0c1c7e-aaaa-bbbb-cccc-0123456789ab", "89ab"},
        {"virare:12-34-56-78-9a", "1234"},
        {"virare:abc", ":abc"},
        {"virare:cse_0123456789", "6789"},
        {"virare:cse_1", "se_1"},
        // Grapheme clusters, not bytes: a flag and an accented letter are one character each.
        {"\U0001F1E9\U0001F1EA-e\u0301-x", "\U0001F1E9\U0001F1EA-e\u0301-"},
        {"a\U0001F1E9\U0001F1EAbcdefgh\u00e9", "fgh\u00e9"},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(CardPresenter::shortSessionId(id), expected) << id;
}

TEST_F(CardPresenterTest, ClockChipReadsFromTheRightReference) {
    SessionSnapshot session = record(AgentActivity::idle);
    const TimePoint entered = session.enteredBucketAt;
    const std::vector<std::pair<Duration, std::string>> ages = {
        {29s, "<1m"}, {30s, "1m"}, {Duration(5370s), "1.5h"}, {100h, "99h+"}};
    for (const auto& [age, label] : ages)
        EXPECT_EQ(chip(present(session, {}, {}, entered + age), CardChip::Kind::clock)->text, label);

    session.isTombstone = true;
    session.failure = FailureInfo{.reason = "boom", .occurredAt = entered + 1h};
    EXPECT_EQ(chip(present(session, {}, {}, entered + 1h + 10min), CardChip::Kind::clock)->text, "10m");

    SessionSnapshot presence = record(AgentActivity::idle);
    presence.source = "virare";
    presence.startTime = entered - 2h;
    const auto clockChip = chip(present(presence, {}, {}, entered + 1h), CardChip::Kind::clock);
    ASSERT_TRUE(clockChip);
    EXPECT_EQ(clockChip->text, "3h");
    EXPECT_EQ(clockChip->tooltip, strings.virareUptimeTooltip("3h"));
    EXPECT_FALSE(chip(present(session, {}, CardSettings{.showTimeTag = false}), CardChip::Kind::clock));
}

TEST_F(CardPresenterTest, ModelChipByAgent) {
    SessionSnapshot claude = record();
    claude.model = "claude-opus-4-1";
    const auto opus = chip(present(claude), CardChip::Kind::model);
    ASSERT_TRUE(opus);
    EXPECT_EQ(opus->text, "OPUS");
    EXPECT_EQ(opus->color, VidavTheme::modelOpus);
    EXPECT_TRUE(opus->sunburst);
    EXPECT_TRUE(opus->brandSource.empty());

    SessionSnapshot codex = record();
    codex.source = "codex";
    codex.model = "gpt-5-codex";
    const auto other = chip(present(codex), CardChip::Kind::model);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->color, VidavTheme::white.withAlpha(0.7));
    EXPECT_FALSE(other->sunburst);
    EXPECT_EQ(other->brandSource, "codex");

    claude.status = AgentActivity::needsInput;
    EXPECT_FALSE(chip(present(claude), CardChip::Kind::model));

    SessionSnapshot audit = record(AgentActivity::idle);
    audit.source = "virare";
    audit.virareAuditDriven = true;
    const auto card = present(audit);
    EXPECT_TRUE(chip(card, CardChip::Kind::modelGap));
    EXPECT_FALSE(chip(card, CardChip::Kind::virarePresence));
}

TEST_F(CardPresenterTest, StripsKeepTheEarliestFourAndTheLabelCountsAll) {
    SessionSnapshot session = record();
    for (int index = 0; index < 7; ++index) {
        SubagentState subagent("a" + std::to_string(index), "Explore", clock.clock());
        // Started in reverse order of their ids.
        subagent.startTime = clock.now() - std::chrono::seconds(index);
        session.subagents.emplace(subagent.agentId, subagent);
    }
    const auto card = present(session);
    ASSERT_EQ(card.dotStrip.size(), 1U);
    std::vector<std::string> ids;
    for (const auto& cell : card.dotStrip.front())
        ids.push_back(cell.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"sub:a6", "sub:a5", "sub:a4", "sub:a3"}));
    ASSERT_EQ(card.subrailLines.size(), 1U);
    EXPECT_EQ(card.subrailLines.front(), "7 subagents \u00b7 0/7 completed");
    EXPECT_TRUE(card.subagentRowCells.empty());

    const auto rowCells = present(session, {}, CardSettings{.subDotsUnderCreature = false});
    EXPECT_TRUE(rowCells.dotStrip.empty());
    EXPECT_EQ(rowCells.subagentRowCells.size(), 7U);

    EXPECT_EQ(CardPresenter::subrailLabel(3, 1, 0, 1, presenterEnglish()),
              (std::vector<std::string>{"4 subagents \u00b7 2/4 completed \u00b7 1 stopped"}));
    EXPECT_EQ(CardPresenter::subrailLabel(1, 1, 2, 0, presenterEnglish()),
              (std::vector<std::string>{"1 subagent \u00b7 0/1 completed", "2 background tasks"}));
    EXPECT_TRUE(CardPresenter::subrailLabel(0, 0, 0, 0, presenterEnglish()).empty());

    SubagentState explore("x", "Explore", clock.clock());
    explore.currentTool = "Read";
    explore.toolDescription = "notes.md";
    EXPECT_EQ(CardPresenter::subagentTooltipText(explore), "Explore \u2014 Read notes.md");
    explore.toolDescription = "";
    EXPECT_EQ(CardPresenter::subagentTooltipText(explore), "Explore \u2014 Read");
    EXPECT_EQ(CardPresenter::subagentTooltipText(SubagentState("y", "", clock.clock())), "Subagent");

    SessionSnapshot tasks = record();
    tasks.backgroundTasks.push_back(BackgroundTask{.toolUseId = "t1", .startedAt = clock.now() - 5min});
    tasks.backgroundTasks.push_back(
        BackgroundTask{.toolUseId = "t2", .description = "npm test", .startedAt = clock.now() - 1min});
    const auto gears = present(tasks).dotStrip;
    ASSERT_EQ(gears.size(), 1U);
    EXPECT_EQ(gears.front().at(0).tooltip, "\u2699 bg 5m \u00d72");
    EXPECT_EQ(gears.front().at(1).tooltip, "npm test");
}

TEST_F(CardPresenterTest, AccountTagSeat) {
    const AccountTagWords words{"ada", std::nullopt};
    struct Case {
        const char* name;
        bool stall, failure, waiting, wellOpen, enabled;
        AccountTagSlot slot;
    };
    const Case cases[] = {
        {"stalled", true, false, false, false, true, AccountTagSlot::underCreature},
        {"stalled with the well open", true, false, false, true, true, AccountTagSlot::underCreature},
        {"stalled with a failure, well open", true, true, false, true, true, AccountTagSlot::besideWell},
        {"stalled but waiting", true, false, true, false, true, AccountTagSlot::none},
        {"working, well closed", false, false, false, false, true, AccountTagSlot::none},
        {"working, well open", false, false, false, true, true, AccountTagSlot::besideWell},
        {"setting off", true, false, false, true, false, AccountTagSlot::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSnapshot session = record(c.waiting ? AgentActivity::needsInput : AgentActivity::idle);
        session.addRecentMessage(ChatMessage(false, "Done: the build passes."), 10);
        if (c.stall)
            session.limitStall = LimitStall{.sentence = "limit"};
        if (c.failure)
            session.failure = FailureInfo{.reason = "boom"};
        const auto card = present(session, {.wellOpen = c.wellOpen, .accountWords = words},
                                  CardSettings{.showAccountTag = c.enabled});
        EXPECT_EQ(card.accountSlot, c.slot);
    }
    EXPECT_EQ((AccountTagWords{"ada", "example"}).line(), "ada \u00b7 example");
}

TEST_F(CardPresenterTest, NeverWrittenSwitchesReadAsOnThoughTheStoreReadsThemAsAbsent) {
    InMemorySettingsBackend store;
    const auto fresh = CardSettings::read(store);
    EXPECT_TRUE(fresh.stageNiche);
    EXPECT_TRUE(fresh.subDotsUnderCreature);
    EXPECT_TRUE(fresh.showAccountTag);
    store.setValue("stageNiche", false);
    store.setValue("showAccountTag", false);
    store.setValue("subDotsUnderCreature", false);
    const auto written = CardSettings::read(store);
    EXPECT_FALSE(written.stageNiche);
    EXPECT_FALSE(written.subDotsUnderCreature);
    EXPECT_FALSE(written.showAccountTag);
}

TEST_F(CardPresenterTest, AccessibilityActionsInOrderOnlyWhenOffered) {
    const auto names = [](const CardPresentation& card) {
        std::vector<std::string> out;
        for (const auto& action : card.accessibilityActions)
            out.push_back(action.label);
        return out;
    };
    SessionSnapshot session = record(AgentActivity::idle);
    EXPECT_EQ(names(present(session, {.pinKey = "s1"})),
              (std::vector<std::string>{"Go to terminal", "Archive session", "Mark as priority", "Pin"}));
    session.parked = true;
    session.status = AgentActivity::needsInput;
    EXPECT_EQ(names(present(session, {.isPinned = true, .pinKey = "s1", .canJump = false})),
              (std::vector<std::string>{"Remove priority", "Unpin"}));
}

// The column's rows as hook payloads leave a real state, through the real status driver.
class CardColumnScenario : public CardPresenterTest {
protected:
    CardPresentation presentCard(const std::string& id, CardInputs inputs = {}) {
        scenario.queue.runPending();
        inputs.sessionId = id;
        return CardPresenter::present(scenario.state->cards().at(id), inputs, {}, scenario.clock.now(),
                                      strings, presenterEnglish());
    }
    PanelHookScenario scenario;
};

TEST_F(CardColumnScenario, NeedingInputDropsTheConversationAndMovesTheControlsToTheTitleRow) {
    scenario.working("w1");
    scenario.send({{"hook_event_name", "SubagentStart"},
                   {"session_id", "w1"},
                   {"agent_id", "sub1"},
                   {"agent_type", "Explore"}});
    const auto working = presentCard("w1");
    EXPECT_TRUE(hasRow(working, CardRow::conversationLines));
    EXPECT_TRUE(hasRow(working, CardRow::subagentRow));
    EXPECT_TRUE(working.rail);
    EXPECT_EQ(working.trailingReserve, 70);
    EXPECT_FALSE(working.controls.onTitleRow);
    EXPECT_EQ(working.folderDoorCwd, "/work/project");
    EXPECT_TRUE(working.conversation.activity.has_value());

    auto held = scenario.permission("w1", "p1");
    const auto asking = presentCard("w1", {.inPermissionQueue = true});
    EXPECT_FALSE(hasRow(asking, CardRow::conversationLines));
    EXPECT_FALSE(hasRow(asking, CardRow::lastPrompt));
    EXPECT_FALSE(hasRow(asking, CardRow::subagentRow));
    EXPECT_TRUE(hasRow(asking, CardRow::permissionBlock));
    EXPECT_FALSE(asking.rail);
    EXPECT_EQ(asking.trailingReserve, 0);
    EXPECT_TRUE(asking.controls.onTitleRow);
    EXPECT_TRUE(asking.controls.dismissSeat);
    EXPECT_FALSE(asking.controls.priorityAndPin);
    EXPECT_FALSE(asking.folderDoorCwd);
}

TEST_F(CardColumnScenario, AFailureHidesTheStallAndServerWaitLines) {
    scenario.working("f1");
    scenario.stop("f1");
    SessionSnapshot card = scenario.state->cards().at("f1");
    card.limitStall = LimitStall{.sentence = "You've hit your limit"};
    card.serverWait = ServerWait{.sentence = std::string("Server busy")};
    const auto stalled = CardPresenter::present(card, {.sessionId = "f1"}, {}, scenario.clock.now(), strings,
                                                presenterEnglish());
    EXPECT_TRUE(hasRow(stalled, CardRow::limitStallLine));
    EXPECT_FALSE(hasRow(stalled, CardRow::serverWaitLine));
    card.limitStall.reset();
    EXPECT_TRUE(hasRow(CardPresenter::present(card, {.sessionId = "f1"}, {}, scenario.clock.now(), strings,
                                              presenterEnglish()),
                       CardRow::serverWaitLine));
    card.failure = FailureInfo{.reason = "API error"};
    card.limitStall = LimitStall{.sentence = "You've hit your limit"};
    const auto failed = CardPresenter::present(card, {.sessionId = "f1"}, {}, scenario.clock.now(), strings,
                                               presenterEnglish());
    EXPECT_TRUE(hasRow(failed, CardRow::failureLine));
    EXPECT_FALSE(hasRow(failed, CardRow::limitStallLine));
    EXPECT_FALSE(hasRow(failed, CardRow::serverWaitLine));
}

TEST_F(CardColumnScenario, AStallShowsOnlyTheLatestUserMessage) {
    scenario.working("l1");
    scenario.stop("l1");
    SessionSnapshot card = scenario.state->cards().at("l1");
    card.addRecentMessage(ChatMessage(true, "fix the build"), 10);
    card.addRecentMessage(ChatMessage(false, "On it."), 10);
    const auto plain = CardPresenter::present(card, {.sessionId = "l1"}, {}, scenario.clock.now(), strings,
                                              presenterEnglish());
    ASSERT_TRUE(plain.conversation.message);
    EXPECT_EQ(plain.conversation.message->text, "On it.");
    card.limitStall = LimitStall{.sentence = "limit"};
    const auto stalled = CardPresenter::present(card, {.sessionId = "l1"}, {}, scenario.clock.now(), strings,
                                                presenterEnglish());
    ASSERT_TRUE(stalled.conversation.message);
    EXPECT_EQ(stalled.conversation.message->text, "fix the build");
}

TEST_F(CardColumnScenario, TickSeatAndFolderDoor) {
    scenario.working("t1");
    scenario.stop("t1");
    SessionSnapshot card = scenario.state->cards().at("t1");
    const auto at = [&](const SessionSnapshot& session, const std::string& id) {
        return CardPresenter::present(session, {.sessionId = id}, {}, scenario.clock.now(), strings,
                                      presenterEnglish());
    };
    EXPECT_FALSE(at(card, "t1").tickSeatEmpty);
    EXPECT_TRUE(at(card, "virare:vm").tickSeatEmpty);
    card.exitSealed = true;
    EXPECT_TRUE(at(card, "t1").tickSeatEmpty);
    EXPECT_EQ(at(card, "t1").folderDoorCwd, "/work/project");
    SessionSnapshot remote = card;
    remote.remoteHostId = "h1";
    EXPECT_FALSE(at(remote, "t1").folderDoorCwd);
    SessionSnapshot virare = card;
    virare.source = "virare";
    EXPECT_FALSE(at(virare, "t1").folderDoorCwd);
    SessionSnapshot noFolder = card;
    noFolder.cwd.reset();
    EXPECT_FALSE(at(noFolder, "t1").folderDoorCwd);
}

TEST(CardDwellZoneTest, ClosedWellCountsOnlyTheRowLeftOfTheRun) {
    int calls = 0;
    std::vector<bool> told;
    CardDwellZone zone([&](bool entered) {
        ++calls;
        told.push_back(entered);
    });
    zone.rowFrame = {80, 8, 300, 20};
    zone.runFrame = {320, 10, 60, 16};
    zone.laneFrame = {80, 8, 300, 60};
    const auto move = [&](double x, double y, bool open = false) {
        zone.moved(x, y, true, false, open, 140);
    };
    move(100, 15);
    move(120, 16);
    move(150, 17); // still inside: nothing more is told
    EXPECT_EQ(calls, 1);
    move(330, 15); // over the run
    EXPECT_FALSE(zone.inside());
    move(150, 50); // the column below the row counts only with the well open
    EXPECT_FALSE(zone.inside());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // Hover off or a group drag: nothing happens.
    zone.moved(100, 15, false, false, false, 140);
    zone.moved(100, 15, true, true, false, 140);
    EXPECT_EQ(calls, 2);
}

TEST(CardDwellZoneTest, OpenWellGrowsTheZoneDownIntoTheGrowingWell) {
    int calls = 0;
    CardDwellZone zone([&](bool) { ++calls; });
    zone.rowFrame = {80, 8, 300, 20};
    zone.laneFrame = {80, 8, 300, 60};
    // The well has only begun to open: 10 pt of its 140, 6 pt below the lane.
    zone.wellFrame = {13, 74, 360, 10};
    for (double y = 15; y <= 74 + 140; y += 2)
        zone.moved(150, y, true, false, true, 140);
    EXPECT_TRUE(zone.inside());
    EXPECT_EQ(calls, 1);
    zone.moved(150, 74 + 144, true, false, true, 140);
    EXPECT_FALSE(zone.inside());
    zone.moved(150, 15, true, false, true, 140);
    zone.ended(true);
    EXPECT_EQ(calls, 4);
    zone.ended(true);
    EXPECT_EQ(calls, 4);
}

} // namespace
} // namespace vidav
