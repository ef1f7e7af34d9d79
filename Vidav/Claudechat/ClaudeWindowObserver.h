// When the chat app's windows are watched, and the hand-over between the main thread and the probe. While
// the chat source is on, a chat card is fresh, the chat app runs and the application is trusted, it polls
// every two seconds: each poll runs one probe tick on the "claude-window" queue and delivers the report back
// on the main thread. When the probe trips, a fail-safe holds polling off until something shows a new chat
// session has begun (another conversation answering, a new chat app process, the conditions lapsing).
//
// Main thread; the probe's state is touched only on the queue (or inline, on the caller's thread, in tests).
#pragma once

#include "Vidav/Claudechat/ClaudeWindowProbe.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class ClaudeWindowObserver {
public:
    static constexpr std::string_view queueLabel = "claude-window";
    static constexpr Duration pollInterval = std::chrono::seconds(2);

    /// All called on the main thread.
    struct Callbacks {
        /// What the application knows now.
        std::function<ClaudeWindowAppFacts()> appFacts;
        std::function<void(const ClaudeWindowReport&)> deliver;
        /// Diagnostics, the probe's lines included (they are handed over on the main thread).
        std::function<void(std::string_view)> log;
        /// The trust state found on every evaluation.
        std::function<void(bool)> trustSeen;
    };

    /// With `inlineTicks` no queue or timer is made: ticks run on the caller's thread and the caller drives
    /// `poll`. The timer reads `clock` for the time of each poll.
    ClaudeWindowObserver(std::shared_ptr<ClaudeWindowAccessibility> ax, bool inlineTicks,
                         ClaudeWindowProbe::Limits limits,
                         std::shared_ptr<ClaudeWindowOwnershipMemo> ownership, MainQueue& mainQueue,
                         VidavClock clock, Callbacks callbacks,
                         ClaudeWindowProbe::Uptime uptime = &ClaudeWindowProbe::steadyUptime);
    ~ClaudeWindowObserver();
    ClaudeWindowObserver(const ClaudeWindowObserver&) = delete;
    ClaudeWindowObserver& operator=(const ClaudeWindowObserver&) = delete;

    /// The sweep's call: starts polling when the conditions hold, stops it when they lapse.
    void reconcile(TimePoint now);
    /// The poll timer's call.
    void poll(TimePoint now);
    /// Stops for good: the chat app's tree is released before this returns, and a queued report is dropped.
    void shutdown();

    [[nodiscard]] bool isPolling() const { return isPolling_; }
    [[nodiscard]] int pending() const { return pending_; }
    [[nodiscard]] bool holdsFailSafe() const { return failSafe_.has_value(); }
    [[nodiscard]] bool stopped() const { return stopped_; }
    /// Only for an inline observer, or once the queue is idle: the probe's state belongs to the queue.
    [[nodiscard]] const ClaudeWindowProbe& probe() const { return *probe_; }
    /// Blocks until the queued ticks have run (their reports still wait on the main queue). Tests.
    void waitForTicks();

private:
    enum class Caller { reconcile, poll };

    struct FailSafe {
        std::optional<std::int32_t> claudePid;
        std::optional<std::string> blamed;
        std::set<std::string> answering;
    };

    /// The probe's lines, gathered on the queue and written on the main thread.
    struct PendingLines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };

    void evaluate(TimePoint now, Caller caller);
    bool anotherChatStarted(const ClaudeWindowAppFacts& facts);
    void rearm();
    void startPolling();
    void stopTimer();
    void schedulePoll();
    void dispatch(const ClaudeWindowGate& gate, TimePoint now);
    void finish(const ClaudeWindowGate& gate, const ClaudeWindowReport& report,
                const std::optional<std::string>& blamed);
    void flushLines();

    std::shared_ptr<PendingLines> lines_ = std::make_shared<PendingLines>();
    std::shared_ptr<ClaudeWindowProbe> probe_;
    std::shared_ptr<ClaudeWindowAccessibility> ax_;
    std::unique_ptr<SerialQueue> queue_;
    MainQueue& mainQueue_;
    VidavClock clock_;
    Callbacks callbacks_;
    bool isPolling_ = false;
    int pending_ = 0;
    std::optional<FailSafe> failSafe_;
    bool loggedUntrusted_ = false;
    bool stopped_ = false;
    CancelHandle pollTimer_;
    /// Lets queued work tell, on the main thread, that the observer is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
