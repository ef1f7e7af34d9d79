// What the application drops when the driver has removed a card.
#include "AppStateTestSupport.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"
#include "Vidav/Transcripts/TranscriptChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::AppStateFixture;

/// Per-card state for `id` in every map the removal clears.
void fillPerCardState(AppStateFixture& fixture, const std::string& id) {
    AppState& state = *fixture.state;
    const TimePoint now = fixture.clock.clock()();
    state.transcriptChannel().setAttachedPath(id, "/t/" + id + ".jsonl");
    state.setExitingSession(id, ProcessIdentity{42, now});
    state.setModelReadRetryAt(id, now);
    state.transcriptChannel().setCodexAppAsks(id, {CodexAppAsk{"ask-" + id}});
    state.codexSubsessions().setRecordsRead(id, CodexSubsessionChannel::RecordsRead{7, {}});
    state.gitFacts().setCompletedCwd(id, "/w/" + id);
    state.setJumpFailure(id, JumpFailure::noForegroundClient());
    state.appCards().setRestoredAt(id, now);
    fixture.queueQuestion(id, "q-" + id);
    state.driverQuestionDismissed(true, "q-" + id);
    state.bindDraftKey("q-" + id, id, PromptKind::question, AppStateFixture::permissionEvent(id, "t"),
                       {"Which?"}, false, std::nullopt);
    state.promptDrafts().setDraft("q-" + id, PromptDraft{"draft of " + id, {}});
}

TEST(AppStateRemovalTests, ARemovedCardLeavesNoStateBehindAndOthersKeepTheirs) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("gone", AgentActivity::working);
    fixture.addCard("kept", AgentActivity::needsInput);
    fixture.addCard("third", AgentActivity::idle);
    fillPerCardState(fixture, "gone");
    fillPerCardState(fixture, "kept");
    state.setSurface(ZidizeSurface::approvalCard("x"));
    state.completions().enqueueCompletion("gone");
    state.completions().enqueueCompletion("kept");
    state.completions().enqueueCompletion("third");
    // The queue never holds an id twice through enqueueCompletion; a restored queue may.
    state.driverSessionRemoved("nobody");
    state.setActiveSessionId("gone");

    state.updateSessions([](SessionMap& sessions) { sessions.erase("gone"); });
    const auto refreshesBefore = state.derivedStateRefreshCount();
    state.driverSessionRemoved("gone");

    EXPECT_EQ(fixture.processes->calls, (std::vector<std::string>{"stop nobody", "stop gone"}));
    EXPECT_EQ(fixture.transcripts->detached, (std::vector<std::string>{"nobody", "gone"}));
    for (const auto& id : {std::string("gone"), std::string("kept")}) {
        const bool kept = id == "kept";
        SCOPED_TRACE(id);
        EXPECT_EQ(state.transcriptChannel().attachedPaths().contains(id), kept);
        EXPECT_EQ(state.exitingSessions().contains(id), kept);
        EXPECT_EQ(state.modelReadRetryAt().contains(id), kept);
        EXPECT_EQ(state.transcriptChannel().codexAppAsks().contains(id), kept);
        EXPECT_EQ(state.codexSubsessions().recordsRead().contains(id), kept);
        EXPECT_EQ(state.gitFacts().completedCwds().contains(id), kept);
        EXPECT_EQ(state.jumpFailures().contains(id), kept);
        EXPECT_EQ(state.appCards().restoredAt().contains(id), kept);
        EXPECT_EQ(state.dismissedQuestionPromptIds().contains("q-" + id), kept);
        EXPECT_EQ(state.promptDrafts().draft("q-" + id).has_value(), kept);
    }
    EXPECT_EQ(state.completions().completionQueue(), (std::vector<std::string>{"kept", "third"}));
    EXPECT_EQ(state.questions().size(), 2u) << "draining the queue is the driver's work";
    EXPECT_EQ(state.activeSessionId(), "kept") << "the most active card left";
    EXPECT_EQ(state.derivedStateRefreshCount(), refreshesBefore + 1);
    EXPECT_EQ(state.totalSessionCount(), 2);
}

TEST(AppStateRemovalTests, ATombstoneKeepsItsDrafts) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("s", AgentActivity::needsInput).isTombstone = true;
    fillPerCardState(fixture, "s");
    state.driverSessionRemoved("s");
    EXPECT_EQ(state.promptDrafts().draft("q-s"), (PromptDraft{"draft of s", {}}));
    EXPECT_FALSE(state.jumpFailures().contains("s"));
}

TEST(AppStateRemovalTests, RemovingTheLastFocusedCardClearsTheFocus) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setActiveSessionId("s");
    state.driverSessionRemoved("s");
    EXPECT_FALSE(state.activeSessionId());
    EXPECT_EQ(state.witnessSessionCountSeen(), 0) << "the removal ends with a refresh";
}

TEST(AppStateRemovalTests, RepointingMovesTheFocusOnlyOffTheNamedCard) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.addCard("a", AgentActivity::idle);
    fixture.clock.advance(std::chrono::seconds(1));
    fixture.addCard("b", AgentActivity::idle);
    state.setActiveSessionId("a");
    state.driverRepointActiveSession("b");
    EXPECT_EQ(state.activeSessionId(), "a");
    state.driverRepointActiveSession("a");
    EXPECT_EQ(state.activeSessionId(), "b") << "equal activity: the card heard from last";
}

} // namespace
} // namespace vidav
