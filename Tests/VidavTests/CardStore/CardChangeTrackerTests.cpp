#include "Vidav/CardStore/CardChangeTracker.h"

#include "ScriptedPanelSurface.h"
#include "ScriptedStateChores.h"
#include "SmallCardStore.h"
#include "Vidav/Visibility/AttentionObservers.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Reader = CardChangeTracker::Reader;

SessionSnapshot blankCard() {
    return SessionSnapshot(std::nullopt, VidavClock{[] { return TimePoint{}; }});
}

SessionMap threeCards() {
    SessionMap cards;
    for (const char* key : {"a", "b", "c"})
        cards.emplace(key, blankCard());
    return cards;
}

// Each reader catches up on its own: what one took is still there for the other, and a write with no card
// named is read as every card outside an event and as the event's cards inside one.
TEST(CardChangeTracker, EachReaderTakesWhatWasWrittenSinceItLastLooked) {
    SessionMap cards = threeCards();
    CardChangeTracker tracker;
    EXPECT_TRUE(tracker.take(Reader::derivedState, cards).all()) << "a new reader starts from every card";
    EXPECT_TRUE(tracker.take(Reader::panelGroups, cards).all());

    cards.at("b").cwd = "/work/b";
    tracker.card("b");
    EXPECT_EQ(tracker.take(Reader::derivedState, cards).keys(), std::set<std::string>{"b"});
    EXPECT_TRUE(tracker.take(Reader::derivedState, cards).empty()) << "taken once";
    EXPECT_EQ(tracker.take(Reader::panelGroups, cards).keys(), std::set<std::string>{"b"});

    {
        const CardChangeTracker::EventScope outer(tracker, "a");
        const CardChangeTracker::EventScope inner(tracker, "c");
        cards.at("a").cwd = "/work/a";
        cards.at("c").cwd = "/work/c";
        tracker.unnamed();
    }
    EXPECT_EQ(tracker.take(Reader::derivedState, cards).keys(), (std::set<std::string>{"a", "c"}));

    cards.erase("a");
    tracker.unnamed();
    EXPECT_TRUE(tracker.take(Reader::derivedState, cards).all()) << "no card named and no event";
}

#ifndef NDEBUG
// A write that changes a card nobody is told of would leave every reader behind: checked builds stop there.
TEST(CardChangeTrackerDeathTest, ACardChangedWithoutBeingNamedStopsACheckedBuild) {
    SessionMap cards = threeCards();
    CardChangeTracker tracker;
    (void)tracker.take(Reader::derivedState, cards);
    cards.at("c").cwd = "/elsewhere";
    tracker.card("b");
    EXPECT_DEATH((void)tracker.take(Reader::derivedState, cards), "card c changed without being named");
}
#endif

// The observers look only at the named cards: a card that finished unseen is not announced until it is named,
// and a named key whose card is gone is forgotten, so a new card under that key is a first sight again.
TEST(CardChangeTracker, TheAttentionObserversLookAtTheNamedCardsAlone) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    test::SmallCardStore store;
    store.sessions = threeCards();
    SessionMap& cards = store.sessions;
    for (auto& [key, card] : cards)
        card.status = AgentActivity::working;
    SoundManager sounds;
    ScriptedStateChores chores;
    ScriptedPanelSurface panel;
    AttentionObservers::Links links;
    links.clock = VidavClock{[] { return TimePoint{}; }};
    links.mainQueue = &queue;
    links.settings = &settings;
    links.chores = &chores;
    links.surface = &panel;
    links.sounds = &sounds;
    AttentionObservers observers(store, std::move(links));
    observers.observeSettleTransitions(cards);

    cards.at("a").status = AgentActivity::finishedFlare;
    CardChanges onlyB;
    onlyB.add("b");
    observers.observeSettleTransitions(cards, onlyB);
    EXPECT_EQ(queue.pendingCount(), 0u) << "a was not named";
    CardChanges onlyA;
    onlyA.add("a");
    observers.observeSettleTransitions(cards, onlyA);
    EXPECT_EQ(queue.pendingCount(), 1u) << "a's settle check";

    cards.erase("b");
    CardChanges goneB;
    goneB.add("b");
    observers.observeSettleTransitions(cards, goneB);
    cards.emplace("b", blankCard());
    cards.at("b").status = AgentActivity::finishedFlare;
    observers.observeSettleTransitions(cards, goneB);
    EXPECT_EQ(queue.pendingCount(), 1u) << "the new b is seen for the first time, not as a finish";
}

} // namespace
} // namespace vidav
