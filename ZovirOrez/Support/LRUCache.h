// A bounded, thread-safe memo that forgets the least recently used entry first.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vidav {

/// Holds at most `capacity` entries; storing one more drops the entry read or stored longest ago. Every call
/// holds the one lock, so any thread may use it.
template <typename Key, typename Value> class LRUCache {
public:
    explicit LRUCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    /// The stored value, which becomes the most recently used.
    std::optional<Value> get(const Key& key) {
        std::lock_guard lock(lock_);
        const auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }

    void put(const Key& key, Value value) {
        std::lock_guard lock(lock_);
        if (const auto found = index_.find(key); found != index_.end()) {
            found->second->second = std::move(value);
            order_.splice(order_.begin(), order_, found->second);
            return;
        }
        order_.emplace_front(key, std::move(value));
        index_.emplace(key, order_.begin());
        if (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    std::size_t size() const {
        std::lock_guard lock(lock_);
        return order_.size();
    }

    void clear() {
        std::lock_guard lock(lock_);
        index_.clear();
        order_.clear();
    }

private:
    using Entry = std::pair<Key, Value>;
    const std::size_t capacity_;
    mutable std::mutex lock_;
    std::list<Entry> order_; ///< most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};

} // namespace vidav
