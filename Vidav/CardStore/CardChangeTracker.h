// Who changed which card, for the readers that keep something per card (the derived state, the panel's
// grouping): each reader has its own log and takes it when it catches up. A write that names its card logs
// that card; a write that does not logs every card, unless it runs inside an event's scope, where it is
// taken to change the event's own cards. Debug builds check each catch-up against a copy of the cards, so a
// write that changes a card it does not name fails the tests instead of leaving a reader behind.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class CardChangeTracker {
public:
    enum class Reader : std::size_t {
        derivedState,
        panelGroups,
        hiddenCards,
        censusCarriers,
        tally,
        activeOrder,
        archivedRows,
        sessionsFile,
        visibilityCensus,
        views,
        cardIndex,
        returning,
        censusProfiles,
        unwatchedCards,
        count
    };

    /// While it lives, writes that name no card are taken to change `key` (and the keys of the scopes
    /// around it).
    class EventScope {
    public:
        EventScope(CardChangeTracker& tracker, std::string key);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        CardChangeTracker& tracker_;
    };

    /// The same as an `EventScope`, for a scope whose opening and closing are two calls.
    void openScope(std::string key) { scopes_.push_back(std::move(key)); }
    void closeScope() { scopes_.pop_back(); }

    /// A write changed the card under `key` (or removed it).
    void card(const std::string& key);
    /// A write changed cards without naming them.
    void unnamed();
    /// Every card may have changed (the set of cards was replaced).
    void everything();

    /// What changed since `reader` last took its log; its log starts empty again.
    CardChanges take(Reader reader, const SessionMap& cards);

private:
    CardChanges& log(Reader reader) { return logs_[static_cast<std::size_t>(reader)]; }

    static std::array<CardChanges, static_cast<std::size_t>(Reader::count)> everyCardForEveryReader() {
        std::array<CardChanges, static_cast<std::size_t>(Reader::count)> logs;
        logs.fill(CardChanges::everything());
        return logs;
    }

    // A reader that never looked starts from every card.
    std::array<CardChanges, static_cast<std::size_t>(Reader::count)> logs_ = everyCardForEveryReader();
    std::vector<std::string> scopes_;
#ifndef NDEBUG
    std::array<SessionMap, static_cast<std::size_t>(Reader::count)> seen_;
#endif
};

} // namespace vidav
