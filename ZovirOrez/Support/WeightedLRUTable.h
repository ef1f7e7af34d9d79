// A table bounded both by its number of entries and by the sum of their weights, forgetting the least
// recently used entry first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace vidav {

/// The memos of file reads keep what they read under two bounds: at most `capacity` entries and at most
/// `byteBudget` in weights (the bytes of text an entry holds). Every store and every use advances one counter
/// and stamps the entry with it; past either bound the entries with the smallest stamps go first, so exactly
/// `capacity` entries or exactly `byteBudget` are allowed and an entry that alone outweighs the budget goes
/// right after being stored. Not locked: the memos that own a table hold their own lock around each use,
/// since their reads and stores are longer than one call here.
template <typename Value> class WeightedLRUTable {
public:
    WeightedLRUTable(std::size_t capacity, std::size_t byteBudget)
        : capacity_(capacity), byteBudget_(byteBudget) {}

    /// The value under `key` without marking it used; null when there is none.
    const Value* peek(const std::string& key) const {
        const auto found = slots_.find(key);
        return found == slots_.end() ? nullptr : &found->second.value;
    }

    /// Marks the entry under `key` as just used; nothing when there is none.
    void markUsed(const std::string& key) {
        if (const auto found = slots_.find(key); found != slots_.end())
            found->second.lastUse = ++useClock_;
    }

    /// Stores `value` under `key` in place of what was there, as just used, then evicts down to both bounds.
    void store(const std::string& key, Value value, std::size_t weight) {
        erase(key);
        slots_.insert_or_assign(key, Slot{std::move(value), weight, ++useClock_});
        totalWeight_ += weight;
        while (!slots_.empty() && (slots_.size() > capacity_ || totalWeight_ > byteBudget_)) {
            const auto oldest =
                std::min_element(slots_.begin(), slots_.end(), [](const auto& a, const auto& b) {
                    return a.second.lastUse < b.second.lastUse;
                });
            totalWeight_ -= oldest->second.weight;
            slots_.erase(oldest);
        }
    }

    void erase(const std::string& key) {
        if (const auto found = slots_.find(key); found != slots_.end()) {
            totalWeight_ -= found->second.weight;
            slots_.erase(found);
        }
    }

    std::size_t size() const { return slots_.size(); }
    std::size_t totalWeight() const { return totalWeight_; }
    bool contains(const std::string& key) const { return slots_.contains(key); }

private:
    struct Slot {
        Value value;
        std::size_t weight = 0;
        std::uint64_t lastUse = 0;
    };

    std::size_t capacity_;
    std::size_t byteBudget_;
    std::unordered_map<std::string, Slot> slots_;
    std::size_t totalWeight_ = 0;
    std::uint64_t useClock_ = 0;
};

} // namespace vidav
