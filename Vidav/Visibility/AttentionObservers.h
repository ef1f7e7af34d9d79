// The observers that look at every refreshed state and turn its changes into sounds: a turn that settles, a
// turn that ends while the agent works on, a newly pinned failure, and the follow-up reminder of a card left
// waiting. Each seeds its memory of a card the first time it sees it, so nothing that already existed sounds.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/SettleGraces.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class AttentionObservers final : public SettleGraces {
public:
    /// What the observers are given besides the cards: their settings and the queue their checks wait on,
    /// and what they read of the application's state, asked afresh at each use.
    struct Links : ChannelBasics {
        // What it asks of the state's chores (in the basics): the hidden cards and the test of the terminal
        // in front.
        /// Whether the panel shows only its collapsed surface (no list, prompt or completion card open).
        Port<const PanelSurface> surface;
        SoundManager* sounds = nullptr;
    };

    enum class ReminderKind { needsYou, completed };

    AttentionObservers(const CardStore& store, Links links);
    ~AttentionObservers();
    AttentionObservers(const AttentionObservers&) = delete;
    AttentionObservers& operator=(const AttentionObservers&) = delete;

    /// Arms the one-second settle check of a card that just finished working; looks only at the changed
    /// cards.
    void observeSettleTransitions(const SessionMap& sessions,
                                  const CardChanges& changes = CardChanges::everything());
    /// Starts or restarts a card's settle check.
    void armSettleGrace(const std::string& sessionId) override;
    /// Sounds each failure moment once, across all cards.
    void observeFailurePins(const SessionMap& sessions,
                            const CardChanges& changes = CardChanges::everything());
    /// Arms, keeps or cancels each card's follow-up reminder.
    void observeReminders(const SessionMap& sessions, TimePoint now);

private:
    void resolveSettle(const std::string& sessionId);
    std::optional<ReminderKind> reminderKind(const SessionSnapshot& card, bool hidden, TimePoint now) const;
    void armReminder(const std::string& sessionId, Duration delay);
    void deliverReminder(const std::string& sessionId);

    const CardStore& store_;
    Links links_;
    MainQueue& queue_;
    SettingsBackend& settings_;

    std::map<std::string, AgentActivity> settleObservedStatus_;
    std::map<std::string, CancelHandle> settleGraceTasks_;
    std::map<std::string, std::optional<FailureInfo>> failureObservedPins_;
    std::set<TimePoint> failurePlayedSealMoments_;
    std::map<std::string, std::optional<ReminderKind>> reminderObserved_;
    std::map<std::string, CancelHandle> reminderTasks_;
    bool hasSeededReminders_ = false;
};

} // namespace vidav
