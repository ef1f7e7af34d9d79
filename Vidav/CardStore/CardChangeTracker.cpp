#include "Vidav/CardStore/CardChangeTracker.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vidav {

CardChangeTracker::EventScope::EventScope(CardChangeTracker& tracker, std::string key) : tracker_(tracker) {
    tracker_.openScope(std::move(key));
}

CardChangeTracker::EventScope::~EventScope() {
    tracker_.closeScope();
}

void CardChangeTracker::card(const std::string& key) {
    for (CardChanges& each : logs_)
        each.add(key);
}

void CardChangeTracker::unnamed() {
    if (scopes_.empty()) {
        everything();
        return;
    }
    for (const std::string& key : scopes_)
        card(key);
}

void CardChangeTracker::everything() {
    for (CardChanges& each : logs_)
        each.addAll();
}

CardChanges CardChangeTracker::take(Reader reader, const SessionMap& cards) {
    CardChanges changes = std::exchange(log(reader), {});
#ifndef NDEBUG
    SessionMap& seen = seen_[static_cast<std::size_t>(reader)];
    if (!changes.all()) {
        const auto unnamed = [&](const std::string& key) {
            std::fprintf(stderr, "card %s changed without being named to its readers\n", key.c_str());
            std::abort();
        };
        for (const auto& [key, card] : cards) {
            const auto before = seen.find(key);
            if ((before == seen.end() || !(before->second == card)) && !changes.contains(key))
                unnamed(key);
        }
        for (const auto& [key, card] : seen)
            if (!cards.contains(key) && !changes.contains(key))
                unnamed(key);
        // Every other card is as seen, as checked above: only the named ones are copied, so a catch-up
        // costs a look at each card rather than a copy of the store.
        changes.visit(
            cards,
            [&](const std::string& key, const SessionSnapshot& card) { seen.insert_or_assign(key, card); },
            [&](const std::string& key) { seen.erase(key); });
    } else {
        seen = cards;
    }
#else
    (void)cards;
#endif
    return changes;
}

} // namespace vidav
