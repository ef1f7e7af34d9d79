// The herdr event subscription: it reports pane readings, the agent roster and tab renames as events.
// Stand-in: connects to nothing until the herdr witness arrives; it only reports the loss of use at stop.
#pragma once

#include "Vidav/Herdr/HerdrWitness.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/WitnessSample.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vidav {

class HerdrWitnessSubscriber : public HerdrWitness {
public:
    /// The reading of a pane joined to a session.
    struct Sample {
        std::string sessionID;
        WitnessSample reading;
        bool operator==(const Sample&) const = default;
    };
    /// True when the subscription was acknowledged (or a roster read succeeded while it was not usable);
    /// false when its trust lapsed, an attempt failed or it stopped.
    struct Usable {
        bool value = false;
        bool operator==(const Usable&) const = default;
    };
    /// The full agent list, in herdr's order.
    struct Roster {
        std::vector<HerdrWitnessAgent> rows;
        bool operator==(const Roster&) const = default;
    };
    struct TabRenamed {
        std::string tabID;
        std::string label;
        bool operator==(const TabRenamed&) const = default;
    };
    /// A periodic re-read of the roster that had nothing to restate.
    struct Resynced {
        bool operator==(const Resynced&) const = default;
    };
    using Event = std::variant<Sample, Usable, Roster, TabRenamed, Resynced>;
    /// Any thread: the application state hands each event to its main queue itself.
    using EventHandler = std::function<void(Event)>;
    using SocketPathProvider = std::function<std::optional<std::string>()>;

    struct Options {
        SocketPathProvider socketPath;
        VidavClock clock = VidavClock::system();
        StatusConstants constants = StatusConstants::standard;
        EventHandler onEvent;
        /// Seconds between the subscription's own ticks; absent: it is ticked by hand.
        std::optional<double> tickInterval;
        double resyncInterval = 30.0;
    };

    /// Idle until `start`.
    explicit HerdrWitnessSubscriber(Options options) : options_(std::move(options)) {}

    /// Begins connecting. Called off the main thread.
    virtual void start() {}
    /// Closes the subscription and forgets its roster and captured panes; reports `usable(false)` unless
    /// its last report already was. Called off the main thread.
    virtual void stop() { report(Usable{false}); }

    const Options& options() const { return options_; }

protected:
    /// Hands `event` to the handler, remembering the last `usable` value so a repeated false is not sent.
    void report(Event event) {
        if (const auto* usable = std::get_if<Usable>(&event)) {
            const std::lock_guard guard(reportLock_);
            if (!usable->value && lastUsable_ == false)
                return;
            lastUsable_ = usable->value;
        }
        if (options_.onEvent)
            options_.onEvent(std::move(event));
    }

private:
    const Options options_;
    std::mutex reportLock_;
    std::optional<bool> lastUsable_;
};

/// Makes the subscriber the application state starts with session discovery.
using HerdrWitnessSubscriberFactory =
    std::function<std::shared_ptr<HerdrWitnessSubscriber>(HerdrWitnessSubscriber::Options)>;

} // namespace vidav
