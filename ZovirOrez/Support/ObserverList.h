// Callbacks registered under ids, told in registration order; one may add or remove callbacks while told.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vidav {

/// Single-threaded: the owner's thread adds, removes and notifies.
class ObserverList {
public:
    using ID = std::uint64_t;

    ID add(std::function<void()> observer) {
        const ID id = next_++;
        observers_.emplace_back(id, std::move(observer));
        return id;
    }

    void remove(ID id) {
        std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
    }

    /// Runs every observer from a copy of the list, so one that adds or removes observers is safe; one
    /// removed by an earlier observer of the same notice is not told (its owner may be gone).
    void notify() const {
        const auto observers = observers_;
        for (const auto& entry : observers)
            if (std::ranges::any_of(observers_, [&](const auto& live) { return live.first == entry.first; }))
                entry.second();
    }

private:
    std::vector<std::pair<ID, std::function<void()>>> observers_;
    ID next_ = 1;
};

} // namespace vidav
