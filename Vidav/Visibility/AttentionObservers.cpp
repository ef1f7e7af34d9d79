#include "Vidav/Visibility/AttentionObservers.h"

#include "ZovirOrez/SessionList/SessionDoneSeal.h"
#include "ZovirOrez/SessionList/SessionRest.h"

#include <algorithm>
#include <chrono>

namespace vidav {

namespace {

constexpr Duration kSettleGrace = std::chrono::seconds(1);
/// Longer delays are held to this; no one waits a year for a reminder, and the clock cannot overflow.
constexpr long long kLongestReminderMinutes = 366LL * 24 * 60;

bool isWorking(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

template <typename Tasks> void cancelAll(Tasks& tasks) {
    for (auto& [id, task] : tasks)
        task.cancel();
    tasks.clear();
}

template <typename Memory, typename Tasks>
void forgetGone(Memory& memory, Tasks& tasks, const SessionMap& sessions) {
    std::erase_if(memory, [&](const auto& entry) {
        if (sessions.contains(entry.first))
            return false;
        if (const auto task = tasks.find(entry.first); task != tasks.end()) {
            task->second.cancel();
            tasks.erase(task);
        }
        return true;
    });
}

/// Replaces the card's pending task, if any, with `task` after `delay`.
void rearm(std::map<std::string, CancelHandle>& tasks, MainQueue& queue, const std::string& sessionId,
           Duration delay, MainQueue::Task task) {
    if (const auto pending = tasks.find(sessionId); pending != tasks.end())
        pending->second.cancel();
    tasks.insert_or_assign(sessionId, queue.postAfter(delay, std::move(task)));
}

} // namespace

AttentionObservers::AttentionObservers(const CardStore& store, Links links)
    : store_(store), links_(std::move(links)), queue_(*links_.mainQueue), settings_(*links_.settings) {}

AttentionObservers::~AttentionObservers() {
    cancelAll(settleGraceTasks_);
    cancelAll(reminderTasks_);
}

void AttentionObservers::observeSettleTransitions(const SessionMap& sessions, const CardChanges& changes) {
    if (changes.all())
        forgetGone(settleObservedStatus_, settleGraceTasks_, sessions);
    changes.visit(
        sessions,
        [&](const std::string& id, const SessionSnapshot& card) {
            const auto [entry, firstSight] = settleObservedStatus_.try_emplace(id, card.status);
            if (firstSight || entry->second == card.status)
                return;
            const AgentActivity previous = std::exchange(entry->second, card.status);
            if (isWorking(previous) && card.status == AgentActivity::finishedFlare && !card.flareSuppressed &&
                !links_.chores->hiddenSessionIds().contains(id))
                armSettleGrace(id);
        },
        [&](const std::string& id) {
            settleObservedStatus_.erase(id);
            if (const auto task = settleGraceTasks_.find(id); task != settleGraceTasks_.end()) {
                task->second.cancel();
                settleGraceTasks_.erase(task);
            }
        });
}

void AttentionObservers::armSettleGrace(const std::string& sessionId) {
    rearm(settleGraceTasks_, queue_, sessionId, kSettleGrace,
          [this, sessionId] { resolveSettle(sessionId); });
}

void AttentionObservers::resolveSettle(const std::string& sessionId) {
    settleGraceTasks_.erase(sessionId);
    const SessionMap& sessions = store_.cards();
    const auto found = sessions.find(sessionId);
    if (found == sessions.end())
        return;
    const SessionSnapshot& card = found->second;
    // Only turns a person started make these sounds.
    if (!card.turnStartedByHuman)
        return;
    switch (card.status) {
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        links_.sounds->handleEvent("Vidav.RoundComplete");
        return;
    case AgentActivity::needsInput:
        return; // the ask has its own cue
    case AgentActivity::finishedFlare:
    case AgentActivity::idle:
        if (card.openPrompts.empty() && !card.holdsUnseenFailure() && !card.flareSuppressed)
            links_.sounds->handleEvent("Vidav.SessionSettled");
        return;
    }
}

void AttentionObservers::observeFailurePins(const SessionMap& sessions, const CardChanges& changes) {
    if (changes.all())
        std::erase_if(failureObservedPins_,
                      [&](const auto& entry) { return !sessions.contains(entry.first); });
    changes.visit(
        sessions,
        [&](const std::string& id, const SessionSnapshot& card) {
            const std::optional<FailureInfo> current = card.failureAcknowledged ? std::nullopt : card.failure;
            const auto [entry, firstSight] = failureObservedPins_.try_emplace(id, current);
            if (firstSight) {
                // Failures already there when a card is first seen are not announced.
                if (current)
                    failurePlayedSealMoments_.insert(current->occurredAt);
                return;
            }
            const std::optional<FailureInfo> previous = std::exchange(entry->second, current);
            if (!current || (previous && previous->occurredAt == current->occurredAt))
                return;
            // One sound per moment of failure, however many cards report it or how often it is re-pinned.
            if (failurePlayedSealMoments_.insert(current->occurredAt).second)
                links_.sounds->handleEvent("Vidav.FailurePinned");
        },
        [&](const std::string& id) { failureObservedPins_.erase(id); });
}

std::optional<AttentionObservers::ReminderKind>
AttentionObservers::reminderKind(const SessionSnapshot& card, bool hidden, TimePoint now) const {
    if (hidden || SessionDoneSeal::sessionDoneSeal(card, card.gitFacts) || card.manuallyDone)
        return std::nullopt;
    if (card.claudeAgentListOnly && card.openPrompts.empty() && !card.holdsUnseenFailure())
        return std::nullopt;
    if (card.status == AgentActivity::needsInput) {
        if (settings_.boolean("reminderIncludeNeedsYou").value_or(true))
            return ReminderKind::needsYou;
        return std::nullopt;
    }
    if (!settings_.boolean("reminderIncludeCompleted").value_or(false))
        return std::nullopt;
    const Duration threshold = std::chrono::hours(settings_.integer("pendingDecayHours").value_or(12));
    if (SessionRest::sessionRestPhase(card, false, now, threshold) == SessionRestPhase::pending)
        return ReminderKind::completed;
    return std::nullopt;
}

void AttentionObservers::observeReminders(const SessionMap& sessions, TimePoint now) {
    const long long minutes = settings_.integer("reminderDelayMinutes").value_or(0);
    if (minutes < 1) {
        cancelAll(reminderTasks_);
        reminderObserved_.clear();
        hasSeededReminders_ = true;
        return;
    }
    forgetGone(reminderObserved_, reminderTasks_, sessions);
    const Duration delay = std::chrono::minutes(std::min(minutes, kLongestReminderMinutes));
    const std::set<std::string> hidden = links_.chores->hiddenSessionIds();
    for (const auto& [id, card] : sessions) {
        const std::optional<ReminderKind> kind = reminderKind(card, hidden.contains(id), now);
        const auto [entry, firstSight] = reminderObserved_.try_emplace(id, kind);
        if (firstSight) {
            // The cards already waiting at the first pass are only recorded.
            if (hasSeededReminders_ && kind)
                armReminder(id, delay);
            continue;
        }
        if (entry->second == kind)
            continue;
        entry->second = kind;
        if (const auto task = reminderTasks_.find(id); task != reminderTasks_.end()) {
            task->second.cancel();
            reminderTasks_.erase(task);
        }
        if (kind)
            armReminder(id, delay);
    }
    hasSeededReminders_ = true;
}

void AttentionObservers::armReminder(const std::string& sessionId, Duration delay) {
    rearm(reminderTasks_, queue_, sessionId, delay, [this, sessionId] { deliverReminder(sessionId); });
}

void AttentionObservers::deliverReminder(const std::string& sessionId) {
    // The card's recorded kind stays, so no further reminder comes until it changes.
    reminderTasks_.erase(sessionId);
    const SessionMap& sessions = store_.cards();
    const auto found = sessions.find(sessionId);
    if (found == sessions.end())
        return;
    const SessionSnapshot& card = found->second;
    // With the panel open the user is looking at it; with the terminal in front, at the agent.
    if (links_.surface->surface().kind() != ZidizeSurface::Kind::collapsed ||
        links_.chores->defaultFrontmostTest()(card))
        return;
    if (!reminderKind(card, links_.chores->hiddenSessionIds().contains(sessionId), links_.clock()))
        return;
    if (card.source == "virare")
        links_.sounds->playVirareAsk();
    else
        links_.sounds->handleEvent("PermissionRequest");
}

} // namespace vidav
