#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;
using Fields = std::vector<AppStateField>;

TEST(AppStateTests, AFreshStateHasTheInitialValuesAndTellsNobody) {
    AppStateFixture fixture;
    const AppState& state = *fixture.state;
    EXPECT_EQ(state.status(), AgentActivity::idle);
    EXPECT_EQ(state.primarySource(), "claude");
    EXPECT_EQ(state.idlePanelReason(), IdlePanelReason::nothingRunning);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state.witnessSessionCountSeen(), -1);
    EXPECT_TRUE(state.sharesProcessState());
    EXPECT_TRUE(state.cards().empty());
    EXPECT_TRUE(state.permissions().empty());
    EXPECT_TRUE(state.questions().empty());
    EXPECT_FALSE(state.activeSessionId());
    EXPECT_FALSE(state.engagedPromptId());
    EXPECT_EQ(state.activeSessionCount(), 0);
    EXPECT_EQ(state.totalSessionCount(), 0);
    EXPECT_TRUE(fixture.drainTold().empty());
    EXPECT_TRUE(fixture.usage->calls.empty()) << "construction starts nothing";
}

TEST(AppStateTests, AnEqualWriteTellsNobodyAndADifferentOneTellsOnce) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setLimitFilterActive(false);
    state.setIdlePanelReason(IdlePanelReason::nothingRunning);
    state.setActiveSessionId(std::nullopt);
    EXPECT_TRUE(fixture.drainTold().empty());

    state.setActiveSessionId("a");
    state.setActiveSessionId("b"); // writes of one turn are told once
    EXPECT_EQ(fixture.drainTold(), Fields{AppStateField::activeSessionId});
    state.setActiveSessionId("b");
    EXPECT_TRUE(fixture.drainTold().empty());
}

TEST(AppStateTests, EveryWriteOfTheCardsTellsEvenWhenNothingChanged) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setSessions(state.cards());
    EXPECT_EQ(fixture.drainTold(), Fields{AppStateField::sessions});
    state.updateSessions([](SessionMap&) {});
    EXPECT_EQ(fixture.drainTold(), Fields{AppStateField::sessions});
    // Removing an absent key from an observed map still tells.
    state.driverSessionRemoved("nobody");
    const auto told = fixture.drainTold();
    EXPECT_NE(std::find(told.begin(), told.end(), AppStateField::jumpFailures), told.end());
}

TEST(AppStateTests, EveryWriteOfTheSurfaceRunsItsReaction) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(fixture.usage->calls, std::vector<std::string>{"timer off"});
    EXPECT_TRUE(fixture.drainTold().empty()) << "an equal surface is not told, but its reaction ran";

    fixture.usage->calls.clear();
    state.setSurface(ZidizeSurface::sessionList());
    state.setSurface(ZidizeSurface::sessionList());
    const std::vector<std::string> opened{"usage", "limits", "timer on"};
    std::vector<std::string> twice = opened;
    twice.insert(twice.end(), opened.begin(), opened.end());
    EXPECT_EQ(fixture.usage->calls, twice);
    EXPECT_EQ(fixture.drainTold(), Fields{AppStateField::surface});
}

TEST(AppStateTests, ARemovedObserverAndAGoneStateAreToldNothing) {
    AppStateFixture fixture;
    int told = 0;
    const auto id = fixture.state->addObserver([&told](AppStateField) { ++told; });
    fixture.state->removeObserver(id);
    fixture.state->setActiveSessionId("a");
    fixture.queue.runPending();
    EXPECT_EQ(told, 0);

    fixture.state->setActiveSessionId("b");
    fixture.state.reset(); // the delivery is still posted
    fixture.told.clear();
    fixture.queue.runPending();
    EXPECT_TRUE(fixture.told.empty());
}

// The state ends its parts in the reverse order of their building, each before the parts it was built over:
// under the sanitizers, and with the checked ports of a Debug build, no part's end reaches one already gone,
// even with timers armed, a permission held and work still posted.
TEST(AppStateTests, TheWholeStateInUseIsBuiltAndEndedCleanly) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const HookEvent start = testing::bashTurnEvent("01-SessionStart");
    ASSERT_TRUE(start.sessionId);
    for (const char* name : {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse"})
        state.handleEvent(testing::bashTurnEvent(name));
    const testing::HeldConnection held;
    state.handlePermissionRequest(AppStateFixture::permissionEvent(start.sessionId, "tool-held"), "held",
                                  held.channel());
    fixture.addCard("other", AgentActivity::idle);
    fixture.queue.runPending();
    state.handleEvent(testing::bashTurnEvent("05-Stop"));
    const auto hidden = state.hiddenSessionIds();
    (void)state.panelGroups(hidden);
    (void)state.visibilityPlacements();
    state.claudeCensus().refreshIfDue();
    state.cleanupIdleSessions();
    ASSERT_TRUE(state.cards().contains(*start.sessionId));
    ASSERT_FALSE(state.permissions().empty());

    fixture.told.clear();
    fixture.state.reset(); // with the deliveries of the last changes still posted
    fixture.queue.runPending();
    EXPECT_TRUE(fixture.told.empty()) << "nothing posted reaches the ended state";
}

TEST(AppStateTests, AViewIsToldOnceATurnWhichFieldsAndWhichCardsChanged) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a");
    fixture.addCard("b");
    fixture.addCard("c");
    fixture.drainTold();
    std::vector<PanelChangeSet> told;
    const auto id =
        state.addChangeObserver([&told](const PanelChangeSet& changes) { told.push_back(changes); });
    const auto working = [](SessionSnapshot& card) { card.currentTool = "Bash"; };
    const SessionSnapshot absent(std::nullopt, fixture.clock.clock());

    // Two named cards and a field in one turn: one change set.
    state.cardStore().upsert("a", absent, working);
    state.cardStore().upsert("c", absent, working);
    state.setActiveSessionId("a");
    fixture.queue.runPending();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].has(AppStateField::sessions));
    EXPECT_TRUE(told[0].has(AppStateField::activeSessionId));
    EXPECT_EQ(told[0].cards.keys(), (std::set<std::string>{"a", "c"}));
    EXPECT_FALSE(told[0].changedCard("b"));

    // A removed card is named too; a write that names no card tells every card.
    told.clear();
    state.cardStore().remove("b", StatusRemovalReason::cardWithdrawn);
    fixture.queue.runPending();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].changedCard("b"));
    EXPECT_FALSE(told[0].changedCard("a"));
    told.clear();
    state.updateSessions([](SessionMap& cards) { cards.at("c").currentTool = "Read"; });
    fixture.queue.runPending();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].cards.all());

    // A turn without a change tells nothing, and a removed observer is told nothing.
    told.clear();
    fixture.queue.runPending();
    EXPECT_TRUE(told.empty());
    state.removeChangeObserver(id);
    state.setActiveSessionId("c");
    fixture.queue.runPending();
    EXPECT_TRUE(told.empty());
}

TEST(AppStateTests, TheDriverReadsSettingsAfreshAndLogsByCategory) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    EXPECT_EQ(state.maxToolHistory(), 20);
    fixture.settings.setValue("maxToolHistory", 7);
    EXPECT_EQ(state.maxToolHistory(), 7);

    state.driverLog("a", StatusDriverLogCategory::permissionDeny);
    state.driverLog("b", StatusDriverLogCategory::appState);
    state.driverLog("c", StatusDriverLogCategory::cardActions);
    EXPECT_EQ(fixture.logLines,
              (std::vector<std::string>{"PermissionDeny: a", "AppState: b", "AppState: c"}));
}

TEST(AppStateTests, APromptIsEngagedWhileTypedIntoOrMarked) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    const HookEvent event = AppStateFixture::permissionEvent("s", "t1");
    state.bindDraftKey("p1", "s", PromptKind::question, event, {"Which?"}, false, std::nullopt);
    state.bindDraftKey("p2", "s", PromptKind::question, event, {"Other?"}, false, std::nullopt);
    state.markPromptEngaged("p2");
    EXPECT_FALSE(state.isPromptEngaged("p1"));
    state.promptDrafts().setDraft("p1", PromptDraft{"", {}});
    EXPECT_FALSE(state.isPromptEngaged("p1")) << "an empty draft";
    state.promptDrafts().setDraft("p1", PromptDraft{"yes", {}});
    EXPECT_TRUE(state.isPromptEngaged("p1")) << "a typed draft, while another prompt is engaged";
    EXPECT_TRUE(state.isPromptEngaged("p2"));

    state.driverPromptEnded("p1");
    EXPECT_FALSE(state.isPromptEngaged("p1"));
    EXPECT_FALSE(state.promptDrafts().draft("p1"));
    state.clearPromptEngagement("other");
    EXPECT_EQ(state.engagedPromptId(), "p2");
    state.clearPromptEngagement("p2");
    EXPECT_FALSE(state.engagedPromptId());
}

TEST(AppStateTests, AClaudeCardTakesTheIdentityItsTranscriptProves) {
    struct Case {
        const char* name;
        std::string source;
        std::string transcriptFile;
        bool remote;
        bool repaired;
    };
    const std::vector<Case> cases{
        {"own transcript", "claude", "B.jsonl", false, true},
        {"transcript of the stamped id", "claude", "A.jsonl", false, false},
        {"another source", "codex", "B.jsonl", false, false},
        {"remote card", "claude", "B.jsonl", true, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppStateFixture fixture;
        const std::string id = "B";
        SessionSnapshot& card = fixture.addCard(id);
        card.source = testCase.source;
        card.providerSessionId = "A";
        card.transcriptPath = "/p/A.jsonl";
        if (testCase.remote)
            card.remoteHostId = "h";
        const std::string path = "/p/" + testCase.transcriptFile;
        fixture.state->repairProviderIdentityIfContradicted(testing::parseHookEvent(
            {{"hook_event_name", "Stop"}, {"session_id", id}, {"transcript_path", path}}));
        const SessionSnapshot& after = fixture.state->cards().at(id);
        if (testCase.repaired) {
            EXPECT_EQ(after.providerSessionId, "B");
            EXPECT_EQ(after.transcriptPath, "/p/B.jsonl");
            EXPECT_EQ(
                fixture.logLines,
                std::vector<std::string>{"AppState: ↩︎ provider identity repaired session=B stamped=A"});
        } else {
            EXPECT_EQ(after.providerSessionId, "A");
            EXPECT_TRUE(fixture.logLines.empty());
        }
    }
}

} // namespace
} // namespace vidav
