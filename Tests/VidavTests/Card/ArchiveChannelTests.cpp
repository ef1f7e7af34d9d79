// The archive channel over a small card store, the status driver's card actions played by links that archive
// and restore the store's cards: the one undo offer's life, the archived list's order, and the moves that
// feed the driver only for a card they apply to.
#include "Tests/Common/ScriptedStateChores.h"
#include "Vidav/Card/AppCardRestores.h"
#include "Vidav/Card/ArchiveChannel.h"
#include "Vidav/Card/CompactBarHides.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

/// The fixture stands for the app cards and the compact bar too: it records the cards that came back and the
/// cards the bar let go; and for herdr's names, which are `paneNames`.
struct ArchiveChannelTest : ::testing::Test, AppCardRestores, CompactBarHides, HerdrCardNames {
    TestClock clock{TimePoint{} + std::chrono::hours(1)};
    test::SmallCardStore store;
    std::map<std::string, std::string> paneNames;
    std::vector<std::string> hidden;
    std::vector<std::string> restored;
    int saves = 0;
    ScriptedStateChores chores;
    std::unique_ptr<ArchiveChannel> channel;

    void noteRestored(const std::string& id, TimePoint) override { restored.push_back(id); }
    void compactBarDidHideSession(const std::string& id) override { hidden.push_back(id); }
    const std::map<std::string, std::string>& sessionPaneNames() const override { return paneNames; }
    const std::map<std::string, std::string>& sessionWorkspaceLabels() const override { return noLabels; }
    std::map<std::string, std::string> noLabels;

    void SetUp() override {
        ArchiveChannel::Links links;
        links.clock = clock.clock();
        links.archiveCard = [this](const std::string& id) {
            auto card = store.sessions.find(id);
            if (card == store.sessions.end() || card->second.archived ||
                card->second.status == AgentActivity::needsInput)
                return false;
            card->second.archived = true;
            card->second.archivedAt = clock.now();
            return true;
        };
        links.unarchiveCard = [this](const std::string& id) {
            auto card = store.sessions.find(id);
            if (card == store.sessions.end() || !card->second.archived)
                return false;
            card->second.archived = false;
            card->second.archivedAt.reset();
            return true;
        };
        links.removeArchivedCard = [this](const std::string& id, const auto& beforeRemoval) {
            beforeRemoval(id);
            store.sessions.erase(id);
        };
        links.compactBar = this;
        links.appCards = this;
        links.chores = &chores;
        chores.onSave = [this] { ++saves; };
        links.herdr = this;
        channel = std::make_unique<ArchiveChannel>(store, std::move(links));
    }
    SessionSnapshot& addCard(const std::string& id, AgentActivity status = AgentActivity::idle) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.status = status;
        return store.sessions.insert_or_assign(id, std::move(card)).first->second;
    }
    int candidateNotices() const {
        return static_cast<int>(std::count(store.toldFields.begin(), store.toldFields.end(),
                                           AppStateField::archiveUndoCandidate));
    }
};

TEST_F(ArchiveChannelTest, TheUndoOfferLivesWhileItsCardStaysArchivedAsItWas) {
    addCard("a");
    const auto offer = channel->archive("a");
    ASSERT_TRUE(offer);
    EXPECT_EQ(hidden, std::vector<std::string>{"a"});
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(channel->archive("a")) << "archived already: the driver refuses";

    channel->offerUndo(offer);
    channel->offerUndo(offer);
    EXPECT_EQ(channel->candidate(), offer);
    EXPECT_EQ(candidateNotices(), 1) << "the same offer is announced once";

    // The card starts waiting: the offer can no longer be redeemed, and is withdrawn.
    store.sessions.at("a").status = AgentActivity::needsInput;
    EXPECT_FALSE(channel->offer());
    channel->withdrawStale();
    EXPECT_FALSE(channel->candidate());
    EXPECT_EQ(candidateNotices(), 2);
    channel->undoLast();
    EXPECT_TRUE(store.sessions.at("a").archived) << "a stale offer brings nothing back";

    // A fresh archive's offer is redeemed: the card comes back, as a restored app card, and is saved.
    store.sessions.at("a").status = AgentActivity::idle;
    store.sessions.at("a").archived = false;
    clock.advance(1min);
    channel->offerUndo(channel->archive("a"));
    channel->undoLast();
    EXPECT_FALSE(store.sessions.at("a").archived);
    EXPECT_EQ(restored, std::vector<std::string>{"a"});
    EXPECT_FALSE(channel->candidate());
}

TEST_F(ArchiveChannelTest, TheArchivedListIsNewestFirstWithoutWaitingCardsAndMovesApplyOnlyWhereTheyMean) {
    addCard("old");
    channel->archive("old");
    clock.advance(1min);
    addCard("new");
    channel->archive("new");
    addCard("undated").archived = true;
    addCard("waiting", AgentActivity::needsInput).archived = true;
    std::vector<std::string> ids;
    for (const ArchivedRow& row : channel->rows())
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"new", "old", "undated"}));
    EXPECT_EQ(channel->rowCount(), 3u);

    addCard("working", AgentActivity::working);
    channel->moveRest("working", SessionRestPhase::dormant);
    channel->moveRest("nobody", SessionRestPhase::dormant);
    channel->unpark("old");
    EXPECT_TRUE(store.statusInputs.empty()) << "a working card has no rest to move; an unparked one no mark";
    channel->moveRest("old", SessionRestPhase::dormant);
    channel->park("old");
    ASSERT_EQ(store.statusInputs.size(), 2u);
    EXPECT_EQ(store.statusInputs[0].second, StatusInput::restMoved(SessionRestPhase::dormant));
    EXPECT_EQ(store.statusInputs[1].second, StatusInput::sessionParked());

    // A desktop-chat card removed from the archive keeps its conversation away until newer activity.
    SessionSnapshot& chat = addCard("claudechat:c1");
    chat.source = "claudechat";
    chat.archived = true;
    chat.claudechatLastActivityAt = clock.now();
    channel->removeArchived("claudechat:c1");
    EXPECT_FALSE(store.sessions.contains("claudechat:c1"));
    EXPECT_EQ(channel->dismissedConversations().at("c1"), clock.now());
}

} // namespace
} // namespace vidav::testing
