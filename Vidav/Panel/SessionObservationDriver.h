// Turns changes of watched AppState fields into runs of one handler, at most one run per coalescing
// interval: the first change after a quiet interval runs it at once, later changes inside the interval fold
// into one trailing run at its end. The panel redoes its visibility and frame through it, so a burst of hook
// events costs one layout at its start and at most one per half second after.
#pragma once

#include "Vidav/AppState/PanelCardReads.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vidav {

class SessionObservationDriver final : public std::enable_shared_from_this<SessionObservationDriver> {
public:
    /// Time on a clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), as a span since its
    /// start.
    using ContinuousClock = std::function<Duration()>;

    /// What the panel watches, and how far apart its runs are.
    static const std::set<AppStateField>& panelFields();
    static constexpr Duration panelCoalescing = std::chrono::milliseconds(500);

    /// The machine's CLOCK_BOOTTIME.
    static Duration bootTime();

    /// Starts nothing. `reads` must outlive the driver: its observer is removed when the driver goes.
    [[nodiscard]] static std::shared_ptr<SessionObservationDriver>
    make(PanelCardReads& reads, MainQueue& mainQueue, ContinuousClock clock, Duration coalescing,
         std::set<AppStateField> tracked, std::function<void()> onChange);
    ~SessionObservationDriver();
    SessionObservationDriver(const SessionObservationDriver&) = delete;
    SessionObservationDriver& operator=(const SessionObservationDriver&) = delete;

    /// Begins watching; a second call does nothing. Never runs the handler itself.
    void start();
    /// Stops watching for good: the state forgets the driver now, and a run still queued does nothing. For
    /// an owner that goes before the state, since a queued run holds the driver past its owner.
    void stop();

private:
    struct Token {};

public:
    /// Through `make` only: the driver hands itself to its queued runs.
    SessionObservationDriver(Token, PanelCardReads& reads, MainQueue& mainQueue, ContinuousClock clock,
                             Duration coalescing, std::set<AppStateField> tracked,
                             std::function<void()> onChange);

private:
    /// Arms the next notice: like an observation registration, it fires once, at the first change after it.
    void observe();
    void changed();
    void trailingRun();

    PanelCardReads& reads_;
    MainQueue& mainQueue_;
    ContinuousClock clock_;
    Duration coalescing_;
    std::set<AppStateField> tracked_;
    std::function<void()> onChange_;
    std::optional<PanelCardReads::ObserverId> observer_;
    bool started_ = false;
    bool stopped_ = false;
    bool armed_ = false;
    /// When the handler last ran; the current window runs from here for `coalescing_`.
    std::optional<Duration> windowOpenedAt_;
    bool changedInsideWindow_ = false;
    bool trailingArmed_ = false;
};

} // namespace vidav
