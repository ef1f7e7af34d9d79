// The herdr channel on its own, over a small card store: what a witness event changes in the cards and in the
// channel's own per-card facts, and what the store is told.
#include "Vidav/Herdr/HerdrChannel.h"

#include "SmallCardStore.h"
#include "TestClock.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The fixture stands for the terminal tab titles too, of which no card has one, for the census's carriers
/// (without the census, a session is carried by the card of its own id) and for the stored names, of which
/// there are none.
struct LoneHerdrChannel : TerminalTabTitles, SessionCarriers, StoredCardNames {
    TestClock clock{TimePoint{} + hours(1)};
    ManualMainQueue mainQueue;
    InMemorySettingsBackend settings;
    test::SmallCardStore store;
    std::vector<CardChangeSet> changes;
    std::unique_ptr<HerdrChannel> channel;

    std::optional<std::string> titleOf(const SessionSnapshot&) const override { return std::nullopt; }
    std::set<std::string> carrierKeys(const std::string&) const override { return {}; }
    std::optional<std::string> liveCarrier(const std::set<std::string>& keys,
                                           const std::string&) const override {
        return keys.empty() ? std::nullopt : std::optional(*keys.begin());
    }

    SessionNameStore::Records namesMigratingAppCards(SettingsBackend&) const override { return {}; }
    std::vector<SessionNameClaimant> claimants(const HerdrChannel::RowsBySession&) const override {
        return {};
    }

    LoneHerdrChannel() {
        store.onChange([this](const CardChangeSet& change) { changes.push_back(change); });
        HerdrChannel::Links links;
        links.clock = clock.clock();
        links.mainQueue = &mainQueue;
        links.settings = &settings;
        links.alive = std::make_shared<bool>(true);
        links.subscribers = [](HerdrWitnessSubscriber::Options) { return nullptr; };
        links.clients = [](const std::string&, double) { return nullptr; };
        // No herdr socket is known, so every label fetch fails at once.
        links.socketPath = [](const HerdrChannel::Environments&) { return std::nullopt; };
        links.carriers = this;
        links.desktopHosted = [](const SessionSnapshot&) { return false; };
        links.reconcileStoredNames =
            [](SettingsBackend&, std::optional<TimePoint>,
               const std::function<std::optional<std::string>(const std::string&)>&) {};
        links.refreshJoins = [] {};
        links.tabTitles = this;
        channel = std::make_unique<HerdrChannel>(store, std::move(links));
        channel->bind(*this);
    }

    void addCard(const std::string& key, std::optional<WitnessSample::PaneStatus> witness = std::nullopt) {
        SessionSnapshot card(clock.now(), clock.clock());
        card.source = "claude";
        card.witnessStatus = witness;
        store.sessions.emplace(key, std::move(card));
    }

    std::set<AppStateField> toldFields() const {
        std::set<AppStateField> fields;
        for (const CardChangeSet& change : changes)
            fields.insert(change.fields.begin(), change.fields.end());
        return fields;
    }
};

HerdrWitnessAgent row(std::string pane, std::optional<std::string> session) {
    HerdrWitnessAgent agent;
    agent.paneID = std::move(pane);
    agent.sessionID = std::move(session);
    agent.agentStatus = "working";
    return agent;
}

TEST(HerdrChannel, ARosterJoinsItsRowsToTheirCardsAndPublishesTheirFactsWithoutWritingACard) {
    LoneHerdrChannel lone;
    lone.addCard("s1");
    lone.addCard("s2");
    auto named = row("p1", "s1");
    named.paneName = "  api server ";
    named.tokensLimit = "Dev@Example.com";
    named.workspaceID = "w1";
    auto blank = row("p2", "s2");
    blank.paneName = "   ";
    blank.tokensLimit = "5h window";
    const auto stray = row("p3", "no-such-card");

    lone.channel->applyWitnessEvent(HerdrWitnessSubscriber::Roster{{named, blank, stray}});

    EXPECT_EQ(lone.channel->sessionPaneNames(), (std::map<std::string, std::string>{{"s1", "api server"}}));
    EXPECT_EQ(lone.channel->sessionHerdrAccounts(),
              (std::map<std::string, std::string>{{"s1", "dev@example.com"}}));
    EXPECT_TRUE(lone.channel->sessionWorkspaceLabels().empty()) << "no workspace roster could be fetched";
    EXPECT_EQ(lone.channel->herdrRosterByPane().size(), 3u);
    const auto joined = lone.channel->rosterRowsBySession();
    EXPECT_EQ(joined.size(), 2u);
    EXPECT_FALSE(joined.contains("no-such-card"));

    const std::set<AppStateField> expected{AppStateField::herdrRoster, AppStateField::sessionPaneNames,
                                           AppStateField::sessionHerdrAccounts};
    EXPECT_EQ(lone.toldFields(), expected);
    EXPECT_EQ(lone.store.writes, 0) << "the facts are the channel's; no card was written";
    for (const CardChangeSet& change : lone.changes)
        EXPECT_TRUE(change.cards.empty());

    // The failed fetch backs off instead of asking again on the next event.
    EXPECT_EQ(lone.channel->workspaceFetch().retryAt,
              lone.clock.now() + seconds(static_cast<int>(HerdrChannel::fetchFirstBackoff)));
    EXPECT_FALSE(lone.channel->workspaceFetch().inFlight);

    // The same roster again tells nobody.
    lone.changes.clear();
    lone.channel->applyWitnessEvent(HerdrWitnessSubscriber::Roster{{named, blank, stray}});
    EXPECT_TRUE(lone.toldFields().empty());
}

TEST(HerdrChannel, AWitnessThatLapsesTellsEveryCardThatReadItAndNoOther) {
    LoneHerdrChannel lone;
    lone.addCard("reading", WitnessSample::PaneStatus::working);
    lone.addCard("quiet");
    lone.addCard("idle", WitnessSample::PaneStatus::idle);

    lone.channel->applyWitnessEvent(HerdrWitnessSubscriber::Usable{true});
    EXPECT_EQ(lone.channel->herdrWitnessUsable(), true);
    EXPECT_TRUE(lone.store.statusInputs.empty());

    lone.channel->applyWitnessEvent(HerdrWitnessSubscriber::Usable{false});
    EXPECT_EQ(lone.channel->herdrWitnessUsable(), false);
    std::vector<std::string> told;
    for (const auto& [key, input] : lone.store.statusInputs) {
        told.push_back(key);
        EXPECT_EQ(input, StatusInput::witnessUnusable());
    }
    EXPECT_EQ(told, (std::vector<std::string>{"idle", "reading"}));
}

} // namespace
} // namespace vidav::testing
