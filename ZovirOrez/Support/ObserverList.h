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

    /// Runs every observer from a copy of the list, so one that adds or removes observers is safe.
    void notify() const {
        const auto observers = observers_;
        for (const auto& entry : observers)
            entry.second();
    }

private:
    std::vector<std::pair<ID, std::function<void()>>> observers_;
    ID next_ = 1;
};

} // namespace vidav
