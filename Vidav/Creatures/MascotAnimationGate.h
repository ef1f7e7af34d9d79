// Whether anything the panel animates can be seen. A stand-in: the screen watch is not built yet, so the
// displays count as awake; the panel window sets visibility and bumps the epoch when the panel shows again.
#pragma once

#include <functional>
#include <map>

namespace vidav {

class MascotAnimationGate {
public:
    /// False while the displays sleep, the screen is locked or a screensaver runs.
    bool isAwake() const { return isAwake_; }
    /// Whether the panel is shown (false while hidden by rule).
    bool isPanelVisible() const { return isPanelVisible_; }
    /// The system's reduce-motion setting.
    bool reduceMotion() const { return reduceMotion_; }
    /// Grows each time the panel shows again; views keyed by it restart.
    int epoch() const { return epoch_; }

    void setAwake(bool awake) { write(isAwake_, awake); }
    /// Showing the panel again starts a new epoch.
    void setPanelVisible(bool visible) {
        if (visible && !isPanelVisible_)
            ++epoch_;
        write(isPanelVisible_, visible);
    }
    void setReduceMotion(bool reduce) { write(reduceMotion_, reduce); }

    /// Told after every change.
    int addObserver(std::function<void()> observer) {
        observers_.emplace(++nextObserver_, std::move(observer));
        return nextObserver_;
    }
    void removeObserver(int id) { observers_.erase(id); }

private:
    void write(bool& field, bool value) {
        if (field == value)
            return;
        field = value;
        const auto observers = observers_;
        for (const auto& [id, observer] : observers)
            observer();
    }

    bool isAwake_ = true;
    bool isPanelVisible_ = true;
    bool reduceMotion_ = false;
    int epoch_ = 0;
    int nextObserver_ = 0;
    std::map<int, std::function<void()>> observers_;
};

} // namespace vidav
