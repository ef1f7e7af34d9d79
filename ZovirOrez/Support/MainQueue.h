// The main thread's work queue, as core code sees it.
//
// All session state lives on one thread. Core code never touches Qt; it reaches that thread through this
// interface. The application implements it on Qt's event loop; tests use ManualMainQueue and drain it
// themselves against an injected time, so timers are tested without sleeping.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vidav {

/// A handle to delayed work. Cancelling it guarantees the work never runs if it has not started yet.
/// Copies share one flag; a default-constructed handle refers to nothing.
class CancelHandle {
public:
    /// What a queue does to let go of cancelled work at once (its timer, its task) rather than when the work
    /// falls due. Called once, by the first cancel, on the cancelling thread.
    using Release = std::function<void()>;

    CancelHandle() = default;
    explicit CancelHandle(std::shared_ptr<std::atomic<bool>> flag, Release release = nullptr)
        : cancelled_(std::move(flag)),
          release_(release ? std::make_shared<const Release>(std::move(release)) : nullptr) {}

    void cancel() const {
        if (cancelled_ && !cancelled_->exchange(true, std::memory_order_acq_rel) && release_)
            (*release_)();
    }
    bool isCancelled() const { return cancelled_ && cancelled_->load(std::memory_order_acquire); }
    bool isValid() const { return cancelled_ != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::shared_ptr<const Release> release_;
};

/// The time `delay` after `start` on any clock counted in `Duration`. A negative delay counts as none, and a
/// delay that reaches past the clock's last time point gives that time point, which delayed work takes as
/// "never" (a delay of Duration::max() is how callers say so), instead of overflowing.
template <typename Clock>
constexpr std::chrono::time_point<Clock, Duration>
deadlineAfter(std::chrono::time_point<Clock, Duration> start, Duration delay) {
    using Deadline = std::chrono::time_point<Clock, Duration>;
    if (delay <= Duration::zero())
        return start;
    // Before the epoch nothing can overflow: a negative count plus a positive delay stays in range.
    const Duration sinceEpoch = start.time_since_epoch();
    if (sinceEpoch >= Duration::zero() && delay >= Duration::max() - sinceEpoch)
        return Deadline::max();
    return start + delay;
}

class MainQueue {
public:
    using Task = std::function<void()>;

    virtual ~MainQueue() = default;

    /// Runs `task` on the main thread soon, after work already posted. Safe to call from any thread.
    virtual void post(Task task) = 0;

    /// Runs `task` on the main thread once `delay` has passed, unless the returned handle is cancelled
    /// first. Safe to call from any thread. Any delay is accepted: zero or negative runs as soon as
    /// possible, in posting order with post(); a delay too long for the clock (Duration::max() included)
    /// never runs.
    virtual CancelHandle postAfter(Duration delay, Task task) = 0;
};

/// A main queue that only runs work when the test asks it to, against a time the test moves by hand.
///
/// post() and postAfter() may be called from any thread (background work hands results back this way);
/// runPending() and advance() run the work on the calling thread.
class ManualMainQueue final : public MainQueue {
public:
    explicit ManualMainQueue(TimePoint start = TimePoint{std::chrono::seconds{1'700'000'000}});

    void post(Task task) override;
    CancelHandle postAfter(Duration delay, Task task) override;

    /// The queue's current time: the injected clock of the code under test should read this.
    TimePoint now() const;

    /// Runs every task that is due at the current time, in order of due time and then of posting,
    /// including tasks that running work posts for the same time. Returns how many tasks ran.
    std::size_t runPending();

    /// Moves the time forward by `by`, stopping at each due task's time to run it, so work sees the
    /// time it was due at. Ends at now() + by with everything due by then run. Returns how many ran.
    /// Time never goes back (a negative `by` moves nothing) and stops at the clock's last time point,
    /// where work posted for "never" still does not run.
    std::size_t advance(Duration by);

    /// Tasks posted and neither run nor cancelled, work that will never run included.
    std::size_t pendingCount() const;

private:
    struct Entry {
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    using Key = std::pair<TimePoint, std::uint64_t>;

    /// Takes the earliest task due at or before `limit`, or returns false.
    bool takeDue(TimePoint limit, Entry& out);

    mutable std::mutex mutex_;
    TimePoint now_;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, Entry> pending_;
    /// Work posted with a delay past the clock's end. Kept apart rather than keyed at the last time point,
    /// so that work posted once the time has reached that point still runs.
    std::vector<Entry> never_;
};

} // namespace vidav
