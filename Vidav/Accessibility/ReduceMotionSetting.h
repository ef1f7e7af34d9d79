// The desktop's reduce-motion preference as the panel reads it. Off until a source (the settings portal in
// the application, a test) says otherwise; observers hear every change.
#pragma once

#include <functional>
#include <map>

namespace vidav {

class ReduceMotionSetting {
public:
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce) {
        if (reduceMotion_ == reduce)
            return;
        reduceMotion_ = reduce;
        const auto observers = observers_;
        for (const auto& [id, observer] : observers)
            observer(reduce);
    }

    int addObserver(std::function<void(bool)> observer) {
        observers_.emplace(++nextObserver_, std::move(observer));
        return nextObserver_;
    }
    void removeObserver(int id) { observers_.erase(id); }

private:
    bool reduceMotion_ = false;
    int nextObserver_ = 0;
    std::map<int, std::function<void(bool)>> observers_;
};

} // namespace vidav
