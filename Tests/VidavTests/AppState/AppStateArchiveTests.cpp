// The archive group of the state over the real status driver: the one undoable archive, its announcement and
// withdrawal, the archived rows, restore, remove and the priority and rest moves.
#include "AppStateTestSupport.h"
#include "Vidav/Card/ArchiveChannel.h"

#include "Vidav/Card/ArchiveUndoVoice.h"
#include "Vidav/CardControls/ArchiveActions.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/PanelChromeCharge.h"
#include "ZovirOrez/SessionList/SessionRest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class AppStateArchiveTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        previousPoster =
            ArchiveUndoVoice::setPoster([this](const std::string& text) { spoken.push_back(text); });
    }
    void TearDown() override {
        ArchiveUndoVoice::setPoster(previousPoster);
        L10n::shared().setLanguage("system");
    }

    /// Archives through the card's own road: the driver, then the offer.
    std::optional<ArchiveUndoOffer> archive(const std::string& id) {
        const auto offer = state->panel().archiveSession(id);
        state->panel().offerArchiveUndo(offer);
        return offer;
    }

    std::size_t toldCount(AppStateField field) {
        const auto fields = drainTold();
        return static_cast<std::size_t>(std::count(fields.begin(), fields.end(), field));
    }

    std::vector<std::string> spoken;
    ArchiveUndoVoice::Poster previousPoster;
};

TEST_F(AppStateArchiveTest, ArchivingAThenBLeavesOnlyBUndoableAndUndoRestoresB) {
    addCard("a");
    addCard("b");
    ASSERT_TRUE(archive("a"));
    clock.advance(5s);
    const auto offerB = archive("b");
    ASSERT_TRUE(offerB);
    EXPECT_EQ(state->panel().archiveUndoOffer(), offerB);
    EXPECT_EQ(spoken, (std::vector<std::string>{"Archived · Undo", "Archived · Undo"}));

    state->panel().undoLastArchive();
    EXPECT_FALSE(state->cards().at("b").archived);
    EXPECT_TRUE(state->cards().at("a").archived);
    EXPECT_EQ(state->archive().candidate(), std::nullopt);
    EXPECT_TRUE(state->saveTimerArmed());
}

TEST_F(AppStateArchiveTest, AnOfferEqualToTheCurrentOneIsNeitherSetNorAnnouncedAgain) {
    addCard("a");
    const auto offer = archive("a");
    ASSERT_TRUE(offer);
    EXPECT_EQ(toldCount(AppStateField::archiveUndoCandidate), 1u);
    state->panel().offerArchiveUndo(offer);
    state->panel().offerArchiveUndo(std::nullopt);
    EXPECT_EQ(toldCount(AppStateField::archiveUndoCandidate), 0u);
    EXPECT_EQ(spoken.size(), 1u);
}

TEST_F(AppStateArchiveTest, AStaleOfferIsDroppedWithoutAnnouncement) {
    addCard("a");
    addCard("waiting", AgentActivity::needsInput);
    // The driver refuses a waiting card; an offer made up for a card that is not archived is dropped too.
    EXPECT_EQ(state->panel().archiveSession("waiting"), std::nullopt);
    state->panel().offerArchiveUndo(ArchiveUndoOffer{"a", clock.now()});
    state->panel().offerArchiveUndo(ArchiveUndoOffer{"gone", clock.now()});
    EXPECT_EQ(state->archive().candidate(), std::nullopt);
    EXPECT_TRUE(spoken.empty());
}

// Each road by which the archive stops being the same one withdraws the offer, and the observer hears it
// once.
TEST_F(AppStateArchiveTest, EveryRoadOutOfTheArchiveWithdrawsTheOffer) {
    const std::vector<std::pair<std::string, std::function<void(AppStateFixture&)>>> roads{
        {"restore from the list", [](AppStateFixture& f) { f.state->panel().restoreArchivedSession("a"); }},
        {"remove from the archive", [](AppStateFixture& f) { f.state->panel().removeArchivedSession("a"); }},
        {"archived again later",
         [](AppStateFixture& f) {
             f.state->panel().restoreArchivedSession("a");
             f.clock.advance(60s);
             static_cast<void>(f.state->panel().archiveSession("a"));
         }},
        {"comes to need input",
         [](AppStateFixture& f) {
             f.state->updateSessions(
                 [](SessionMap& cards) { cards.at("a").status = AgentActivity::needsInput; });
         }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        testing::AppStateFixture fixture;
        SessionSnapshot card(std::nullopt, fixture.clock.clock());
        fixture.state->updateSessions([&](SessionMap& cards) { cards.insert_or_assign("a", card); });
        fixture.state->panel().offerArchiveUndo(fixture.state->panel().archiveSession("a"));
        ASSERT_TRUE(fixture.state->panel().archiveUndoOffer());
        fixture.drainTold();

        road(fixture);
        const auto told = fixture.drainTold();
        EXPECT_EQ(fixture.state->archive().candidate(), std::nullopt);
        EXPECT_EQ(std::count(told.begin(), told.end(), AppStateField::archiveUndoCandidate), 1);
    }
}

TEST_F(AppStateArchiveTest, UndoOfAnOfferThatWentStaleOnlyClearsIt) {
    addCard("a");
    ASSERT_TRUE(archive("a"));
    // Unarchived behind the offer's back, before the observers ran.
    ASSERT_TRUE(state->unarchiveCard("a"));
    queue.advance(AppState::saveCeiling);
    ASSERT_FALSE(state->saveTimerArmed());
    state->panel().undoLastArchive();
    EXPECT_EQ(state->archive().candidate(), std::nullopt);
    EXPECT_FALSE(state->saveTimerArmed());
    EXPECT_FALSE(state->cards().at("a").archived);
}

TEST_F(AppStateArchiveTest, UndoNotesTheRestoreOfADesktopChatCard) {
    addCard("claudechat:c1").source = "claudechat";
    ASSERT_TRUE(archive("claudechat:c1"));
    clock.advance(3s);
    state->panel().undoLastArchive();
    EXPECT_EQ(state->appCards().restoredAt().at("claudechat:c1"), clock.now());
    addCard("plain");
    ASSERT_TRUE(archive("plain"));
    state->panel().undoLastArchive();
    EXPECT_FALSE(state->appCards().restoredAt().contains("plain"));
}

TEST_F(AppStateArchiveTest, TheChromeChargeFollowsTheOffer) {
    const auto charge = [&] {
        return PanelChromeCharge::current(0, PanelChromeState{{}, state->panel().archiveUndoOffer(), false},
                                          false, clock.now());
    };
    addCard("a");
    const double without = charge();
    ASSERT_TRUE(archive("a"));
    EXPECT_EQ(charge() - without, PanelChromeCharge::archiveUndoNotice);
    state->panel().undoLastArchive();
    EXPECT_EQ(charge(), without);
}

TEST_F(AppStateArchiveTest, AGroupArchiveWithdrawsTheOfferSkipsARefusedIdAndOffersNothing) {
    addCard("a");
    addCard("b");
    addCard("waiting", AgentActivity::needsInput);
    addCard("c");
    ASSERT_TRUE(archive("a"));
    spoken.clear();
    ArchiveActions::archiveGroup(state->panel(), {"b", "waiting", "c"});
    EXPECT_TRUE(state->cards().at("b").archived);
    EXPECT_FALSE(state->cards().at("waiting").archived);
    EXPECT_TRUE(state->cards().at("c").archived);
    EXPECT_EQ(state->archive().candidate(), std::nullopt);
    EXPECT_TRUE(spoken.empty());
}

TEST_F(AppStateArchiveTest, RowsAreNewestFirstTiesByIdUndatedLastAndWaitingCardsUnlisted) {
    for (const char* id : {"old", "tie-b", "tie-a", "undated", "waiting", "live"})
        addCard(id);
    static_cast<void>(state->panel().archiveSession("old"));
    clock.advance(10s);
    static_cast<void>(state->panel().archiveSession("tie-b"));
    static_cast<void>(state->panel().archiveSession("tie-a"));
    static_cast<void>(state->panel().archiveSession("waiting"));
    state->updateSessions([](SessionMap& cards) {
        cards.at("undated").archived = true;
        cards.at("waiting").status = AgentActivity::needsInput;
    });
    std::vector<std::string> ids;
    for (const ArchivedRow& row : state->panel().archivedRows())
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"tie-a", "tie-b", "old", "undated"}));
    EXPECT_EQ(state->panel().archivedRowCount(), 4u);
}

TEST_F(AppStateArchiveTest, LastRowLeavingCallsItsHostOnceOneOfSeveralDoesNot) {
    addCard("a");
    addCard("b");
    static_cast<void>(state->panel().archiveSession("a"));
    static_cast<void>(state->panel().archiveSession("b"));
    int closed = 0;
    ArchiveActions::restoreRow(state->panel(), "a", [&] { ++closed; });
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(state->cards().at("a").archived);
    ArchiveActions::removeRow(state->panel(), "b", [&] { ++closed; });
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(state->cards().contains("b"));
    // A restore that finds nothing archived still closes a list left empty.
    ArchiveActions::restoreRow(state->panel(), "a", [&] { ++closed; });
    EXPECT_EQ(closed, 2);
}

TEST_F(AppStateArchiveTest, ParkUnparkAndRestMovesGoThroughTheDriverAndArmTheSave) {
    addCard("a", AgentActivity::idle);
    state->panel().parkSession("a");
    EXPECT_TRUE(state->cards().at("a").parked);
    EXPECT_TRUE(state->saveTimerArmed());
    state->panel().unparkSession("a");
    EXPECT_FALSE(state->cards().at("a").parked);
    state->panel().moveSessionRest("a", SessionRestPhase::dormant);
    EXPECT_EQ(state->cards().at("a").manualRestPhase, SessionRestPhase::dormant);
}

/// The log lines written since `from`.
std::vector<std::string> linesSince(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

TEST_F(AppStateArchiveTest, ARefusedArchiveChangesNothingLogsNothingAndSavesNothing) {
    addCard("a", AgentActivity::idle);
    addCard("waiting", AgentActivity::needsInput);
    const auto first = state->panel().archiveSession("a");
    ASSERT_TRUE(first);
    EXPECT_EQ(logLines, std::vector<std::string>{"AppState: archive session=a"});
    queue.advance(AppState::saveCeiling);
    ASSERT_FALSE(state->saveTimerArmed());

    clock.advance(1min);
    EXPECT_EQ(state->panel().archiveSession("a"), std::nullopt) << "archived already";
    EXPECT_EQ(state->cards().at("a").archivedAt, first->archivedAt);
    EXPECT_EQ(state->panel().archiveSession("waiting"), std::nullopt);
    EXPECT_FALSE(state->cards().at("waiting").archived);
    EXPECT_EQ(state->panel().archiveSession("nobody"), std::nullopt);
    EXPECT_FALSE(state->saveTimerArmed());
    EXPECT_EQ(logLines.size(), 1u);
}

TEST_F(AppStateArchiveTest, ArchivingTheShownCardMovesTheCompactBarOn) {
    addCard("a", AgentActivity::idle);
    addCard("b", AgentActivity::working);
    state->setActiveSessionId("a");
    ASSERT_TRUE(state->panel().archiveSession("a"));
    EXPECT_EQ(state->activeSessionId(), "b");
}

TEST_F(AppStateArchiveTest, RemovingAChatCardNotesItsConversationBeforeTheCardGoes) {
    auto& chat = addCard("claudechat:c1", AgentActivity::idle);
    chat.source = "claudechat";
    chat.claudechatLastActivityAt = clock.now() - 5min;
    chat.failure = FailureInfo{"Overloaded", std::nullopt, clock.now()};
    addCard("plain", AgentActivity::idle).claudechatLastActivityAt = clock.now();
    // A card that is not archived is not removed.
    state->panel().removeArchivedSession("claudechat:c1");
    EXPECT_TRUE(state->cards().contains("claudechat:c1"));

    ASSERT_TRUE(state->panel().archiveSession("claudechat:c1"));
    ASSERT_TRUE(state->panel().archiveSession("plain"));
    queue.advance(AppState::saveCeiling);
    const std::size_t before = logLines.size();
    state->panel().removeArchivedSession("claudechat:c1");
    const auto lines = linesSince(logLines, before);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "AppState: remove archived session=claudechat:c1");
    EXPECT_EQ(lines[1], "AppState: 🅧 removed claudechat row=claudechat:c1 kept away until new activity");
    // Removed for good: not even the failure's tombstone stays.
    EXPECT_FALSE(state->cards().contains("claudechat:c1"));
    EXPECT_EQ(state->archive().dismissedConversations(),
              (std::map<std::string, TimePoint>{{"c1", clock.now() - 5min}}));
    EXPECT_TRUE(state->saveTimerArmed());

    // Only a chat card's conversation is remembered.
    state->panel().removeArchivedSession("plain");
    EXPECT_FALSE(state->cards().contains("plain"));
    EXPECT_EQ(state->archive().dismissedConversations().size(), 1u);
}

TEST_F(AppStateArchiveTest, ParkingAndUnparkingRefusalsNeitherLogNorSave) {
    auto& card = addCard("a", AgentActivity::idle);
    card.manualRestPhase = SessionRestPhase::dormant;
    state->panel().parkSession("nobody");
    state->panel().unparkSession("a");
    EXPECT_TRUE(logLines.empty());
    EXPECT_FALSE(state->saveTimerArmed());

    state->panel().parkSession("a");
    EXPECT_EQ(logLines, std::vector<std::string>{"AppState: 🅿️ park session=a"});
    EXPECT_TRUE(state->cards().at("a").parked);
    queue.advance(AppState::saveCeiling);
    state->panel().parkSession("a");
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_FALSE(state->saveTimerArmed());

    clock.advance(1h);
    state->panel().unparkSession("a");
    EXPECT_EQ(logLines.back(), "AppState: 🅿️ unpark session=a");
    const SessionSnapshot& unparked = state->cards().at("a");
    EXPECT_FALSE(unparked.parked);
    EXPECT_EQ(unparked.status, AgentActivity::idle);
    EXPECT_EQ(unparked.manualRestPhase, SessionRestPhase::dormant);
    EXPECT_EQ(unparked.lastActivity, clock.now());
    EXPECT_TRUE(state->saveTimerArmed());
    state->panel().unparkSession("nobody");
    EXPECT_EQ(logLines.size(), 2u);
}

TEST_F(AppStateArchiveTest, OnlyARestingCardMovesAndEveryMoveLogsStampsAndSaves) {
    for (const AgentActivity busy :
         {AgentActivity::working, AgentActivity::workingBackground, AgentActivity::needsInput}) {
        const std::string id{rawValue(busy)};
        addCard(id, busy);
        state->panel().moveSessionRest(id, SessionRestPhase::dormant);
        EXPECT_EQ(state->cards().at(id).manualRestPhase, std::nullopt) << id;
    }
    state->panel().moveSessionRest("nobody", SessionRestPhase::pending);
    EXPECT_TRUE(logLines.empty());
    EXPECT_FALSE(state->saveTimerArmed());

    addCard("done", AgentActivity::finishedFlare);
    state->panel().moveSessionRest("done", SessionRestPhase::pending);
    EXPECT_EQ(state->cards().at("done").manualRestPhase, SessionRestPhase::pending);
    EXPECT_EQ(logLines.back(), "AppState: ↕︎ move session=done to=pending");

    addCard("idle", AgentActivity::idle);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        queue.advance(AppState::saveCeiling);
        clock.advance(1h);
        state->panel().moveSessionRest("idle", SessionRestPhase::dormant);
        EXPECT_EQ(logLines.back(), "AppState: ↕︎ move session=idle to=dormant");
        EXPECT_EQ(state->cards().at("idle").manualRestPhase, SessionRestPhase::dormant);
        EXPECT_EQ(state->cards().at("idle").lastActivity, clock.now());
        EXPECT_TRUE(state->saveTimerArmed());
    }
    EXPECT_EQ(logLines.size(), 3u);
}

TEST_F(AppStateArchiveTest, TheNextTurnClearsTheManualPhase) {
    addCard("s1", AgentActivity::idle);
    state->panel().moveSessionRest("s1", SessionRestPhase::dormant);
    // Twelve hours of rest would make it dormant anyway; the manual phase makes it dormant at once.
    EXPECT_EQ(SessionRest::sessionRestPhase(state->cards().at("s1"), false, clock.now(), 12h),
              SessionRestPhase::dormant);
    state->handleEvent(testing::parseHookEvent(
        JSONValue{{"hook_event_name", "UserPromptSubmit"}, {"session_id", "s1"}, {"prompt", "go on"}}));
    EXPECT_EQ(state->cards().at("s1").status, AgentActivity::working);
    EXPECT_EQ(state->cards().at("s1").manualRestPhase, std::nullopt);
}

} // namespace
} // namespace vidav
