// The one switch that says whether mascots (and the panel's bar decorations) may animate at all: not while
// the displays sleep, the screen is locked, a screen saver runs, the panel is hidden or the user asks the
// desktop to reduce motion. It also hands out the animation epoch, which every running timeline takes as its
// identity: each return to a state in which things may animate raises it by one, so every timeline starts a
// new schedule from that moment.
//
// The desktop's notices reach it through `MascotGateNotices`, which the application feeds from D-Bus and the
// reduce-motion setting. The gate never acts inside a notice: each one is applied on a later turn of the main
// queue, and not at all once the gate is gone.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

namespace vidav {

/// One of the desktop's notices, as the gate reads it.
struct MascotGateNotice {
    enum class Kind {
        displaySleep, ///< on: the displays went to sleep; off: they woke
        screenLock,   ///< on: the screen was locked; off: unlocked
        screenSaver,  ///< on: a screen saver started; off: it stopped
        reduceMotion, ///< the desktop's reduce-motion setting, on or off
    };
    Kind kind = Kind::displaySleep;
    bool on = false;
    bool operator==(const MascotGateNotice&) const = default;
};

/// Where the notices come from: whoever hears the desktop publishes, the gate listens once started.
class MascotGateNotices {
public:
    void publish(MascotGateNotice notice) {
        const auto observers = observers_;
        for (const auto& [id, observer] : observers)
            observer(notice);
    }
    int addObserver(std::function<void(MascotGateNotice)> observer) {
        observers_.emplace(++nextObserver_, std::move(observer));
        return nextObserver_;
    }
    void removeObserver(int id) { observers_.erase(id); }
    std::size_t observerCount() const { return observers_.size(); }

private:
    int nextObserver_ = 0;
    std::map<int, std::function<void(MascotGateNotice)>> observers_;
};

class MascotAnimationGate {
public:
    /// `reduceMotion` is the desktop's setting at creation. The displays count as awake, the screen as
    /// unlocked and no saver as running until a notice says otherwise.
    MascotAnimationGate(MainQueue& queue, MascotGateNotices& notices, bool reduceMotion = false);
    ~MascotAnimationGate();
    MascotAnimationGate(const MascotAnimationGate&) = delete;
    MascotAnimationGate& operator=(const MascotAnimationGate&) = delete;

    /// Starts listening to the notices. Once: later calls do nothing.
    void start();
    bool isStarted() const { return notices_ != 0; }

    /// The displays are awake, the screen unlocked and no screen saver runs.
    bool isAwake() const { return isAwake_; }
    /// The panel is on screen; the panel's window controller says.
    bool isPanelVisible() const { return isPanelVisible_; }
    bool reduceMotion() const { return reduceMotion_; }
    /// Only ever grows, by one: at each return to awake, to motion allowed, to the panel shown.
    int epoch() const { return epoch_; }

    /// Showing the panel again starts a new epoch; an unchanged value changes nothing.
    void setPanelVisible(bool visible);

    /// Told after every published change (awake, panel, reduce motion, epoch).
    int addObserver(std::function<void()> observer) {
        observers_.emplace(++nextObserver_, std::move(observer));
        return nextObserver_;
    }
    void removeObserver(int id) { observers_.erase(id); }

private:
    void apply(MascotGateNotice notice);
    void recomputeAwake();
    void setReduceMotion(bool value);
    void publish();

    MainQueue& queue_;
    MascotGateNotices& source_;
    int notices_ = 0;
    /// Held by the gate alone: a deferred notice runs only while it lives.
    std::shared_ptr<MascotAnimationGate*> alive_;

    int epoch_ = 0;
    bool isPanelVisible_ = true;
    bool isAwake_ = true;
    bool displayAwake_ = true;
    bool screenLocked_ = false;
    bool screenSaverRunning_ = false;
    bool reduceMotion_ = false;

    int nextObserver_ = 0;
    std::map<int, std::function<void()>> observers_;
};

} // namespace vidav
