#include "AppStateTestSupport.h"
#include "TestSupport.h"
#include "Vidav/Visibility/ReturningChannel.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/SaveQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace vidav::testing {
namespace {

using namespace std::chrono;

struct AppStatePersistenceTest : ::testing::Test {
    TemporaryDirectory folder{"vidav-appstate-sessions"};
    std::filesystem::path file = folder.path() / "sessions.json";

    void SetUp() override { SessionPersistence::setDefaultDirectoryOverride(folder.path()); }
    void TearDown() override { SessionPersistence::setDefaultDirectoryOverride(std::nullopt); }

    /// The session ids the file holds, or absent without a file.
    std::optional<std::set<std::string>> savedIds() const {
        if (!std::filesystem::exists(file))
            return std::nullopt;
        std::set<std::string> ids;
        const auto records = SessionPersistence::decodeRecords(readFile(file));
        for (const PersistedSession& record : records.value())
            ids.insert(record.sessionId);
        return ids;
    }
};

TEST_F(AppStatePersistenceTest, OneSaveTwoSecondsAfterTheLastChange) {
    AppStateFixture fixture;
    fixture.addCard("a");
    fixture.state->scheduleSave();
    fixture.queue.advance(milliseconds(1500));
    fixture.addCard("b");
    fixture.state->scheduleSave(); // re-arms
    fixture.queue.advance(milliseconds(1999));
    EXPECT_EQ(savedIds(), std::nullopt);
    fixture.queue.advance(milliseconds(1));
    EXPECT_EQ(savedIds(), (std::set<std::string>{"a", "b"}));

    // Nothing is armed any more, and a state that is gone saves nothing.
    std::filesystem::remove(file);
    fixture.queue.advance(seconds(10));
    EXPECT_EQ(savedIds(), std::nullopt);
    fixture.state->scheduleSave();
    fixture.state.reset();
    fixture.queue.advance(seconds(10));
    EXPECT_EQ(savedIds(), std::nullopt);
}

TEST_F(AppStatePersistenceTest, WithASaveQueueTheMainThreadOnlyEncodesAndTheNewestSaveIsWritten) {
    SaveQueue saves("sessions-saves");
    std::promise<void> release;
    saves.submit("held", [gate = release.get_future().share()] { gate.wait(); });
    AppStateFixture fixture;
    fixture.state->setSaveQueue(&saves);
    fixture.addCard("a");
    fixture.state->saveSessionsNow();
    fixture.addCard("b");
    fixture.state->saveSessionsNow();
    EXPECT_EQ(savedIds(), std::nullopt) << "written on the queue, not here";
    release.set_value();
    saves.waitUntilIdle();
    EXPECT_EQ(savedIds(), (std::set<std::string>{"a", "b"}));
    fixture.state.reset();
}

TEST_F(AppStatePersistenceTest, EachArmedSaveIsFollowedByTheCensusOfTheCardsJustSaved) {
    AppStateFixture fixture;
    std::vector<std::optional<std::set<std::string>>> savedAtCensus;
    fixture.visibility->onCensus = [&] { savedAtCensus.push_back(savedIds()); };
    fixture.addCard("a");
    fixture.state->scheduleSave();
    fixture.queue.advance(milliseconds(1999));
    EXPECT_TRUE(fixture.visibility->censuses.empty()) << "no census before its save";
    fixture.queue.advance(milliseconds(1));
    ASSERT_EQ(fixture.visibility->censuses, (std::vector<std::vector<std::string>>{{"a"}}));
    EXPECT_EQ(savedAtCensus, (std::vector<std::optional<std::set<std::string>>>{std::set<std::string>{"a"}}))
        << "the sessions file is written first";

    fixture.addCard("b");
    fixture.state->scheduleSave();
    fixture.queue.advance(seconds(2));
    EXPECT_EQ(fixture.visibility->censuses.back(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(fixture.visibility->censuses.size(), 2u);
}

TEST_F(AppStatePersistenceTest, ChangesThatNeverStopAreStillWrittenAtLeastEveryTenSeconds) {
    AppStateFixture fixture;
    std::set<std::string> made;
    std::vector<int> writes;
    for (int second = 0; second < 60; ++second) {
        const std::string id = "c" + std::to_string(second);
        fixture.addCard(id);
        made.insert(id);
        fixture.state->scheduleSave();
        fixture.clock.advance(seconds(1));
        fixture.queue.advance(seconds(1));
        if (const auto saved = savedIds()) {
            // A write holds every change made before it, none lost to the re-arming.
            EXPECT_EQ(*saved, made) << "at second " << second + 1;
            writes.push_back(second + 1);
            std::filesystem::remove(file);
        }
    }
    EXPECT_EQ(writes, (std::vector<int>{10, 20, 30, 40, 50, 60}));

    // Once the changes stop, the quiet-time save alone writes the last of them.
    fixture.addCard("last");
    fixture.state->scheduleSave();
    fixture.clock.advance(seconds(1));
    fixture.queue.advance(seconds(1));
    EXPECT_EQ(savedIds(), std::nullopt);
    fixture.queue.advance(seconds(1));
    ASSERT_TRUE(savedIds());
    EXPECT_TRUE(savedIds()->contains("last"));
}

// The launch's restore, as the application runs it: the saved cards come back with their drafts, never over
// a card that is live already, and the save it arms writes the file again from both.
TEST_F(AppStatePersistenceTest, TheRestoreAtLaunchBringsBackCardsAndDraftsAndWritesTheFileAgain) {
    AppStateFixture first;
    SessionSnapshot& kept = first.addCard("kept");
    kept.lastUserPrompt = "fix the build";
    first.addCard("live").lastUserPrompt = "the saved prompt";
    first.state->promptDrafts().drafts[PromptDraftKey{"kept", "question", "q:1"}] =
        PromptDraft{"half", {}, 1};
    first.state->saveSessionsNow();

    AppStateFixture second;
    second.addCard("live").lastUserPrompt = "the live prompt";
    second.state->restorePreviousRunCards();
    ASSERT_TRUE(second.state->cards().contains("kept"));
    EXPECT_EQ(second.state->cards().at("kept").lastUserPrompt, "fix the build");
    EXPECT_EQ(second.state->cards().at("live").lastUserPrompt, "the live prompt");
    EXPECT_EQ(second.state->promptDrafts().allDraftsBySession(),
              first.state->promptDrafts().allDraftsBySession());
    second.queue.advance(AppState::saveCeiling);
    EXPECT_EQ(savedIds(), (std::set<std::string>{"kept", "live"}));

    // Once per run: a second call brings back nothing more.
    second.state->updateSessions([](SessionMap& cards) { cards.erase("kept"); });
    second.state->restorePreviousRunCards();
    EXPECT_FALSE(second.state->cards().contains("kept"));

    // A missing file restores nothing, and the save creates it.
    std::filesystem::remove(file);
    AppStateFixture third;
    third.state->restorePreviousRunCards();
    EXPECT_TRUE(third.state->cards().empty());
    third.queue.advance(AppState::saveCeiling);
    EXPECT_EQ(savedIds(), std::set<std::string>{});
}

// The user's marks and the returning evidence go through the real save and come back with the cards; a
// restored Claude card with a transcript is stamped again as a card that came back.
TEST_F(AppStatePersistenceTest, MarksAndReturningEvidenceSurviveARestart) {
    const auto transcript = folder.path() / "t.jsonl";
    writeFile(transcript, readFile(sharedFixture("claude-code/bash-turn/transcript.jsonl")));
    const TimePoint replyAt = *parseISO8601("2026-12-16T18:53:03.120Z");

    AppStateFixture first(
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
    for (const char* id : {"parked", "moved", "archived", "returned", "restamped"}) {
        SessionSnapshot& card = first.addCard(id, AgentActivity::idle);
        card.lastUserPrompt = "fix the build";
    }
    first.state->panel().parkSession("parked");
    first.state->panel().moveSessionRest("moved", SessionRestPhase::dormant);
    const auto offer = first.state->panel().archiveSession("archived");
    ASSERT_TRUE(offer);
    // Stamped from a path the hook gave, while the card itself names no transcript.
    first.state->returning().stamp("returned", transcript.string());
    first.state->updateSessions(
        [&](SessionMap& cards) { cards.at("restamped").transcriptPath = transcript.string(); });
    first.state->returning().stamp("restamped", std::nullopt);
    const SessionSnapshot returned = first.state->cards().at("returned");
    ASSERT_EQ(returned.lastRealInteractionAt, replyAt);
    first.queue.advance(AppState::saveCeiling);
    ASSERT_EQ(savedIds(), (std::set<std::string>{"parked", "moved", "archived", "returned", "restamped"}));

    AppStateFixture second(
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
    second.clock.advance(minutes(10));
    const TimePoint restoredAt = second.clock.now();
    second.state->restorePreviousRunCards();
    second.clock.advance(minutes(1));
    second.state->returning().waitForReads();
    second.queue.runPending();
    const SessionMap& cards = second.state->cards();
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_TRUE(cards.at("parked").parked);
    EXPECT_FALSE(cards.at("moved").parked);
    EXPECT_EQ(cards.at("moved").manualRestPhase, SessionRestPhase::dormant);
    EXPECT_TRUE(cards.at("archived").archived);
    EXPECT_EQ(cards.at("archived").archivedAt, offer->archivedAt);
    EXPECT_EQ(second.state->panel().archivedRows().size(), 1u);
    // The file keeps whole seconds.
    EXPECT_EQ(cards.at("returned").reappearedAt, returned.reappearedAt);
    EXPECT_EQ(cards.at("returned").lastRealInteractionAt, floor<seconds>(replyAt));
    EXPECT_EQ(cards.at("restamped").reappearedAt, restoredAt);
    EXPECT_EQ(cards.at("restamped").lastRealInteractionAt, replyAt);
    EXPECT_EQ(second.state->hiddenSessionIds(), std::set<std::string>{"archived"});
}

} // namespace
} // namespace vidav::testing
