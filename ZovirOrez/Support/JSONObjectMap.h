// The map behind every JSON object: keys keep the order they came in, and are found by hashing.
#pragma once

#include <tsl/ordered_map.h>

#include <algorithm>
#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vidav {

/// Hashes std::string, std::string_view and C strings alike, so a look-up by a string_view builds no string.
struct JSONKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

/// An insertion-ordered object map with hashed look-up, in the shape nlohmann::basic_json expects of its
/// object type (the comparator and allocator it passes are not used). Parsing an object of n keys costs
/// O(n); an order-keeping vector with linear search would cost O(n²).
///
/// Erasing keeps the order of the remaining keys and costs O(n) for that. Iterators give the stored pair
/// with a mutable `first`, because the JSON value hands out `second` for writing through them; the key
/// itself must never be changed through one (the JSON value only ever reads it).
template <class Key, class T, class IgnoredCompare, class IgnoredAllocator> class JSONObjectMap {
    using Pair = std::pair<Key, T>;
    // A vector rather than tsl's default deque, which allocates a whole block for even the smallest object;
    // references then behave as with nlohmann's own ordered map (an insertion may move the values).
    using Storage =
        tsl::ordered_map<Key, T, JSONKeyHash, std::equal_to<>, std::allocator<Pair>, std::vector<Pair>>;

    template <bool IsConst> class Iterator {
        using Base =
            std::conditional_t<IsConst, typename Storage::const_iterator, typename Storage::iterator>;

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Pair;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<IsConst, const Pair&, Pair&>;
        using pointer = std::conditional_t<IsConst, const Pair*, Pair*>;

        Iterator() = default;
        template <bool OtherIsConst>
        requires(IsConst && !OtherIsConst) Iterator(const Iterator<OtherIsConst>& other)
            : base_(other.base_) {}

        // The stored pairs are not const objects; tsl only shows them as const to protect the key.
        reference operator*() const { return const_cast<reference>(*base_); }
        pointer operator->() const { return &**this; }

        Iterator& operator++() {
            ++base_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++base_;
            return before;
        }
        Iterator& operator--() {
            --base_;
            return *this;
        }
        Iterator operator--(int) {
            Iterator before = *this;
            --base_;
            return before;
        }

        friend bool operator==(const Iterator& a, const Iterator& b) { return a.base_ == b.base_; }

    private:
        friend class JSONObjectMap;
        friend class Iterator<!IsConst>;
        explicit Iterator(Base base) : base_(base) {}

        Base base_{};
    };

public:
    using key_type = Key;
    using mapped_type = T;
    /// Not used to order anything; the JSON value reads it to know that look-ups may take any string type.
    using key_compare = std::less<>;
    using value_type = Pair;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Pair&;
    using const_reference = const Pair&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    JSONObjectMap() = default;
    template <std::input_iterator Input> JSONObjectMap(Input first, Input last) { insert(first, last); }

    iterator begin() { return iterator(storage_.begin()); }
    iterator end() { return iterator(storage_.end()); }
    const_iterator begin() const { return const_iterator(storage_.cbegin()); }
    const_iterator end() const { return const_iterator(storage_.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    bool empty() const { return storage_.empty(); }
    size_type size() const { return storage_.size(); }
    size_type max_size() const { return storage_.max_size(); }
    void clear() { storage_.clear(); }

    template <class K> iterator find(const K& key) { return iterator(storage_.find(key)); }
    template <class K> const_iterator find(const K& key) const { return const_iterator(storage_.find(key)); }
    template <class K> size_type count(const K& key) const { return storage_.count(key); }

    T& operator[](const Key& key) { return storage_[key]; }
    // Throws std::out_of_range for a missing key, as the standard maps do.
    T& at(const Key& key) { return storage_.at(key); }
    const T& at(const Key& key) const { return storage_.at(key); }
    T& operator[](Key&& key) { return storage_[std::move(key)]; }

    template <class... Args> std::pair<iterator, bool> emplace(Args&&... args) {
        auto [position, inserted] = storage_.emplace(std::forward<Args>(args)...);
        return {iterator(position), inserted};
    }
    std::pair<iterator, bool> insert(const value_type& value) { return emplace(value); }
    std::pair<iterator, bool> insert(value_type&& value) { return emplace(std::move(value)); }
    template <std::input_iterator Input> void insert(Input first, Input last) {
        for (; first != last; ++first)
            emplace(*first);
    }

    /// Order-keeping erase (tsl's `erase`, never its swap-with-last `unordered_erase`).
    iterator erase(const_iterator position) { return iterator(storage_.erase(position.base_)); }
    iterator erase(iterator position) { return erase(const_iterator(position)); }
    iterator erase(const_iterator first, const_iterator last) {
        return iterator(storage_.erase(first.base_, last.base_));
    }
    template <class K>
    requires(!std::is_convertible_v<const K&, const_iterator>) size_type erase(const K& key) {
        return storage_.erase(key);
    }

    /// Equal when the same keys hold equal values in the same order, as with an order-keeping vector.
    friend bool operator==(const JSONObjectMap& a, const JSONObjectMap& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend std::partial_ordering operator<=>(const JSONObjectMap& a, const JSONObjectMap& b) {
        return std::lexicographical_compare_three_way(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const Pair& x, const Pair& y) -> std::partial_ordering {
                if (const auto byKey = x.first <=> y.first; byKey != 0)
                    return byKey;
                return x.second <=> y.second;
            });
    }

private:
    Storage storage_;
};

} // namespace vidav
