// Which cards changed since a reader last caught up: named by key where the write said which card it
// changed, or every card where it could not. A reader that keeps something per card brings only the named
// cards up to date, so an event costs what it changed rather than what the store holds.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <set>
#include <string>

namespace vidav {

class CardChanges {
public:
    /// Every card changed: the reader looks at all of them.
    static CardChanges everything() {
        CardChanges changes;
        changes.all_ = true;
        return changes;
    }

    void add(const std::string& key) {
        if (!all_)
            keys_.insert(key);
    }
    void addAll() {
        all_ = true;
        keys_.clear();
    }
    void merge(const CardChanges& other) {
        if (other.all_)
            addAll();
        else
            for (const std::string& key : other.keys_)
                add(key);
    }

    bool all() const { return all_; }
    bool empty() const { return !all_ && keys_.empty(); }
    bool contains(const std::string& key) const { return all_ || keys_.contains(key); }
    /// The named keys; empty when every card changed.
    const std::set<std::string>& keys() const { return keys_; }

    /// Calls `present(key, card)` for every changed card `cards` still holds and `gone(key)` for every named
    /// key it no longer holds. When every card changed, only `present` is called, over all of them: a reader
    /// then forgets what it holds of keys that are gone by itself.
    template <typename Present, typename Gone>
    void visit(const SessionMap& cards, Present&& present, Gone&& gone) const {
        if (all_) {
            for (const auto& [key, card] : cards)
                present(key, card);
            return;
        }
        for (const std::string& key : keys_) {
            if (const auto found = cards.find(key); found != cards.end())
                present(found->first, found->second);
            else
                gone(key);
        }
    }

private:
    bool all_ = false;
    std::set<std::string> keys_;
};

} // namespace vidav
