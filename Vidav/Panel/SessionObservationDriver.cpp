#include "Vidav/Panel/SessionObservationDriver.h"

#include <ctime>

namespace vidav {

const std::set<AppStateField>& SessionObservationDriver::panelFields() {
    static const std::set<AppStateField> fields{AppStateField::sessions, AppStateField::surface,
                                                AppStateField::archiveUndoCandidate,
                                                AppStateField::accountMeters};
    return fields;
}

Duration SessionObservationDriver::bootTime() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::duration_cast<Duration>(std::chrono::seconds(now.tv_sec) +
                                                std::chrono::nanoseconds(now.tv_nsec));
}

std::shared_ptr<SessionObservationDriver>
SessionObservationDriver::make(PanelCardReads& reads, MainQueue& mainQueue, ContinuousClock clock,
                               Duration coalescing, std::set<AppStateField> tracked,
                               std::function<void()> onChange) {
    return std::make_shared<SessionObservationDriver>(Token{}, reads, mainQueue, std::move(clock), coalescing,
                                                      std::move(tracked), std::move(onChange));
}

SessionObservationDriver::SessionObservationDriver(Token, PanelCardReads& reads, MainQueue& mainQueue,
                                                   ContinuousClock clock, Duration coalescing,
                                                   std::set<AppStateField> tracked,
                                                   std::function<void()> onChange)
    : reads_(reads), mainQueue_(mainQueue), clock_(std::move(clock)), coalescing_(coalescing),
      tracked_(std::move(tracked)), onChange_(std::move(onChange)) {}

SessionObservationDriver::~SessionObservationDriver() {
    if (observer_)
        reads_.removeObserver(*observer_);
}

void SessionObservationDriver::start() {
    if (started_)
        return;
    started_ = true;
    // The state's notices arrive for every change; the driver listens once and arms itself per change.
    std::weak_ptr<SessionObservationDriver> weak = weak_from_this();
    observer_ = reads_.addObserver([weak](AppStateField field) {
        const auto self = weak.lock();
        if (!self || !self->armed_ || !self->tracked_.contains(field))
            return;
        self->armed_ = false;
        // The work is done on a later turn, after whatever change told it has finished, and only if the
        // driver is still there then.
        self->mainQueue_.post([weak] {
            if (const auto driver = weak.lock())
                driver->changed();
        });
    });
    observe();
}

void SessionObservationDriver::stop() {
    stopped_ = true;
    armed_ = false;
    if (observer_)
        reads_.removeObserver(*observer_);
    observer_.reset();
}

void SessionObservationDriver::observe() {
    armed_ = true;
}

void SessionObservationDriver::changed() {
    if (stopped_)
        return;
    observe();
    const Duration now = clock_();
    if (windowOpenedAt_ && now - *windowOpenedAt_ < coalescing_) {
        changedInsideWindow_ = true;
        if (!trailingArmed_) {
            trailingArmed_ = true;
            // Holds the driver until it has run, even when its owner lets go of it meanwhile.
            mainQueue_.postAfter(coalescing_ - (now - *windowOpenedAt_),
                                 [self = shared_from_this()] { self->trailingRun(); });
        }
        return;
    }
    changedInsideWindow_ = false;
    windowOpenedAt_ = now;
    onChange_();
}

void SessionObservationDriver::trailingRun() {
    trailingArmed_ = false;
    if (stopped_ || !changedInsideWindow_)
        return;
    changedInsideWindow_ = false;
    windowOpenedAt_ = clock_();
    onChange_();
}

} // namespace vidav
