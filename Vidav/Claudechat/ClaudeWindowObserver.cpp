#include "Vidav/Claudechat/ClaudeWindowObserver.h"

#include <algorithm>
#include <utility>

namespace vidav {

ClaudeWindowObserver::ClaudeWindowObserver(std::shared_ptr<ClaudeWindowAccessibility> ax, bool inlineTicks,
                                           ClaudeWindowProbe::Limits limits,
                                           std::shared_ptr<ClaudeWindowOwnershipMemo> ownership,
                                           MainQueue& mainQueue, VidavClock clock, Callbacks callbacks,
                                           ClaudeWindowProbe::Uptime uptime)
    : ax_(std::move(ax)), mainQueue_(mainQueue), clock_(std::move(clock)), callbacks_(std::move(callbacks)) {
    probe_ = std::make_shared<ClaudeWindowProbe>(
        ax_, limits, std::move(ownership),
        [lines = lines_](std::string_view line) {
            const std::lock_guard lock(lines->mutex);
            lines->lines.emplace_back(line);
        },
        std::move(uptime));
    if (!inlineTicks)
        queue_ = std::make_unique<SerialQueue>(std::string(queueLabel));
}

ClaudeWindowObserver::~ClaudeWindowObserver() {
    *alive_ = false;
    pollTimer_.cancel();
    // The queue's destructor finishes what is queued; its reports find the observer gone.
    queue_.reset();
}

void ClaudeWindowObserver::flushLines() {
    std::vector<std::string> taken;
    {
        const std::lock_guard lock(lines_->mutex);
        taken.swap(lines_->lines);
    }
    for (const std::string& line : taken)
        callbacks_.log(line);
}

void ClaudeWindowObserver::waitForTicks() {
    if (queue_)
        queue_->waitUntilIdle();
}

void ClaudeWindowObserver::reconcile(TimePoint now) {
    evaluate(now, Caller::reconcile);
}

void ClaudeWindowObserver::poll(TimePoint now) {
    evaluate(now, Caller::poll);
}

void ClaudeWindowObserver::evaluate(TimePoint now, Caller caller) {
    if (stopped_)
        return;
    const ClaudeWindowAppFacts facts = callbacks_.appFacts();
    if (caller == Caller::reconcile && !isPolling_ && !(facts.sourceEnabled && facts.hasFreshChatCard)) {
        rearm();
        return;
    }
    const bool trusted = ax_->isTrusted();
    callbacks_.trustSeen(trusted);
    const std::optional<std::int32_t> pid = ax_->claudeProcessIdentifier();
    const bool voiceOver = ax_->assistiveTechnologyRunning();
    const bool eligible = pid && facts.sourceEnabled && facts.hasFreshChatCard;
    if (eligible && !trusted && !loggedUntrusted_) {
        loggedUntrusted_ = true;
        callbacks_.log("claude window: accessibility not granted, window observation off");
    }
    if (failSafe_) {
        const bool kept = eligible && trusted && failSafe_->claudePid && failSafe_->claudePid == pid &&
                          !anotherChatStarted(facts);
        if (!kept)
            rearm();
    }
    ClaudeWindowGate gate{pid, facts.sourceEnabled, facts.hasFreshChatCard, trusted, voiceOver};
    if (eligible && trusted && !failSafe_) {
        if (!isPolling_)
            startPolling();
        else if (caller == Caller::reconcile)
            return; // the timer drives the ticks
        if (pending_ > 0)
            return; // a tick is still running
        dispatch(gate, now);
        return;
    }
    if (!isPolling_)
        return;
    // The conditions lapsed: one last tick lets the probe let go of the chat app.
    isPolling_ = false;
    stopTimer();
    dispatch(gate, now);
}

bool ClaudeWindowObserver::anotherChatStarted(const ClaudeWindowAppFacts& facts) {
    if (!failSafe_)
        return false;
    std::vector<std::string> started;
    std::ranges::set_difference(facts.answeringChats, failSafe_->answering, std::back_inserter(started));
    failSafe_->answering = facts.answeringChats;
    return std::ranges::any_of(started, [&](const std::string& id) { return id != failSafe_->blamed; });
}

void ClaudeWindowObserver::rearm() {
    if (!failSafe_)
        return;
    failSafe_.reset();
    if (!queue_) {
        probe_->rearm();
        flushLines();
        return;
    }
    queue_->async([probe = probe_, alive = std::weak_ptr<bool>(alive_), this] {
        probe->rearm();
        mainQueue_.post([alive, this] {
            if (const auto flag = alive.lock(); flag && *flag)
                flushLines();
        });
    });
}

void ClaudeWindowObserver::startPolling() {
    isPolling_ = true;
    if (queue_)
        schedulePoll();
}

void ClaudeWindowObserver::schedulePoll() {
    pollTimer_.cancel();
    pollTimer_ = mainQueue_.postAfter(pollInterval, [alive = std::weak_ptr<bool>(alive_), this] {
        const auto flag = alive.lock();
        if (!flag || !*flag)
            return;
        schedulePoll();
        poll(clock_());
    });
}

void ClaudeWindowObserver::stopTimer() {
    pollTimer_.cancel();
    pollTimer_ = {};
}

void ClaudeWindowObserver::dispatch(const ClaudeWindowGate& gate, TimePoint now) {
    ++pending_;
    if (!queue_) {
        const ClaudeWindowReport report = probe_->tick(gate, now);
        const std::optional<std::string> blamed = probe_->trippedConversation();
        finish(gate, report, blamed);
        return;
    }
    // The queued work holds the probe strongly and the observer only through its alive flag.
    queue_->async([probe = probe_, alive = std::weak_ptr<bool>(alive_), this, gate, now] {
        ClaudeWindowReport report = probe->tick(gate, now);
        std::optional<std::string> blamed = probe->trippedConversation();
        mainQueue_.post([alive, this, gate, report = std::move(report), blamed = std::move(blamed)] {
            if (const auto flag = alive.lock(); flag && *flag)
                finish(gate, report, blamed);
        });
    });
}

void ClaudeWindowObserver::finish(const ClaudeWindowGate& gate, const ClaudeWindowReport& report,
                                  const std::optional<std::string>& blamed) {
    --pending_;
    flushLines();
    if (stopped_)
        return;
    if (report.kind == ClaudeWindowReport::Kind::closed)
        rearm();
    if (report.kind == ClaudeWindowReport::Kind::disabled) {
        if (!failSafe_)
            failSafe_ = FailSafe{gate.claudePid, blamed, callbacks_.appFacts().answeringChats};
        if (isPolling_) {
            isPolling_ = false;
            stopTimer();
        }
    }
    callbacks_.deliver(report);
}

void ClaudeWindowObserver::shutdown() {
    if (stopped_)
        return;
    stopped_ = true;
    isPolling_ = false;
    stopTimer();
    const bool voiceOver = ax_->assistiveTechnologyRunning();
    if (queue_) {
        queue_->async([probe = probe_, voiceOver] { probe->detach(voiceOver); });
        queue_->waitUntilIdle();
    } else {
        probe_->detach(voiceOver);
    }
    flushLines();
}

} // namespace vidav
