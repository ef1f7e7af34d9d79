// The herdr witness as its owner sees it: the events it reports (pane readings, the agent roster, tab
// renames, whether the feed can be trusted), what it is told (captured panes, restatements), and the two
// messages of herdr's event subscription. This base connects to nothing: it is what an application without
// herdr runs, and what tests derive from; `LiveHerdrWitnessSubscriber` is the live one.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/WitnessSample.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vidav {

class HerdrWitnessSubscriber {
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
    /// Any thread: the application state hands each event to its main queue itself, in the order given.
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

    // ---- herdr's subscription messages ----

    /// The sort of one line herdr streams.
    struct Classification {
        enum class Kind { paneStatus, tabRenamed, acknowledgement, churn, otherGlobal, unrecognised };
        Kind kind = Kind::unrecognised;
        /// The pane of `paneStatus`, the tab of `tabRenamed`.
        std::string id;
        /// The label of `tabRenamed`.
        std::string label;
        WitnessSample::PaneStatus status = WitnessSample::PaneStatus::unknown;
        bool operator==(const Classification&) const = default;
    };
    /// The "data.type" values that mean panes came or went.
    static constexpr std::array<std::string_view, 3> churnEventTypes{"pane_created", "pane_closed",
                                                                     "pane_agent_detected"};

    /// The "events.subscribe" request: a status subscription for each pane, in the order given, then the
    /// four global ones.
    static JSONValue subscribeRequest(const std::vector<std::string>& panes);
    /// What one streamed JSON object says.
    static Classification classify(const JSONValue& line);

    explicit HerdrWitnessSubscriber(Options options) : options_(std::move(options)) {}
    virtual ~HerdrWitnessSubscriber() = default;
    HerdrWitnessSubscriber(const HerdrWitnessSubscriber&) = delete;
    HerdrWitnessSubscriber& operator=(const HerdrWitnessSubscriber&) = delete;

    /// Begins connecting. Called off the main thread.
    virtual void start() {}
    /// Closes the subscription and forgets its roster and captured panes; reports `usable(false)` unless
    /// its last report already was. Called off the main thread.
    virtual void stop() { report(Usable{false}); }
    /// The herdr pane a card's hooks were captured in, to be watched; noted again on every sweep.
    virtual void noteCapturedPane(const std::string& sessionId, const std::string& paneID) {
        (void)sessionId;
        (void)paneID;
    }
    virtual void forgetCapturedPane(const std::string& sessionId) { (void)sessionId; }
    /// Asks the next roster read to state every pane again (the number of cards changed).
    virtual void requestRestatement() {}

    const Options& options() const { return options_; }

    /// When the feed was first reported usable, by the options' clock; none until it has been. Any thread.
    std::optional<TimePoint> firstUsableAt() const {
        const std::lock_guard guard(reportLock_);
        return firstUsableAt_;
    }

protected:
    /// Hands `event` to the handler, remembering the last `usable` value so a repeated false is not sent.
    void report(Event event) {
        if (const auto* usable = std::get_if<Usable>(&event)) {
            const std::lock_guard guard(reportLock_);
            if (!usable->value && lastUsable_ == false)
                return;
            lastUsable_ = usable->value;
            if (usable->value && !firstUsableAt_)
                firstUsableAt_ = options_.clock();
        }
        if (options_.onEvent)
            options_.onEvent(std::move(event));
    }

private:
    const Options options_;
    mutable std::mutex reportLock_;
    std::optional<bool> lastUsable_;
    std::optional<TimePoint> firstUsableAt_;
};

} // namespace vidav
