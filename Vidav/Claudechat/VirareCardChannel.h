// The Virare cards: the agent mode's local sessions, one card per live audit log ("virare:" and the session's
// UUID), and its cloud tasks from the chat app's query cache ("virare:cse_…"). Neither sends hooks: each pass
// lands the state derived from a log's tail, or from a task's live status, on its card through the status
// engine, announces each ask episode once (the Virare chime and the panel's automatic opening, only on a card
// that was already watched), and removes the cards whose session or task is gone unless the user holds them.
// The machine's own card ("virare:vm") is the presence step's, never touched here. The channel owns the kinds
// announced per card, the last cloud-task list and which chat each task card is attached to; it changes cards
// only through the card store. Main thread.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/VirareAuditProbe.h"
#include "ZovirOrez/Claudechat/VirareAuditState.h"
#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Claudechat/VirareSessionSidecar.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class AppCardSignals;
class FoundSessionMerge;
class CloudTaskReads;
class VirareAskSound;
class StatusEngine;

/// What landing a state did about an ask.
enum class VirareAskApplication { newAsk, knownAsk, noAsk, noCard };

class VirareCardChannel {
public:
    using FrontmostTest = std::function<bool(const SessionSnapshot&)>;
    static constexpr std::string_view logCategory = "virare";

    /// A working session or running task quiet longer than this is no longer taken to be working.
    static constexpr std::chrono::seconds quietWorking{600};
    /// The line a rate-limit sighting leaves on the card.
    static constexpr std::string_view rateLimitedReason = "Virare rate-limited";

    struct Links : ChannelBasics {
        const StatusEngine* engine = nullptr;
        Port<AppCardSignals> appCards;
        /// The discovery merge, which makes the cards of found sessions.
        Port<FoundSessionMerge> finds;
        // What it asks of the state's chores (in the basics): the refresh after a Virare card changed, the
        // frontmost test an ask's auto-open judges by, and the "virare" log.
        /// The Virare ask chime.
        Port<VirareAskSound> virareAsk;
        /// Whether a source's integration is on ("virare").
        Port<const AgentSwitches> switches;
        std::function<bool()> desktopAppRunning;
        /// The store reads, which the cloud tasks stop consuming when Virare is off.
        Port<CloudTaskReads> storeReads;
    };

    VirareCardChannel(CardStore& store, std::shared_ptr<const VirareAuditProbe> probe, Links links);
    VirareCardChannel(const VirareCardChannel&) = delete;
    VirareCardChannel& operator=(const VirareCardChannel&) = delete;

    /// Lands a derived state on the card (its sidecar's title, folders and model with it).
    VirareAskApplication applyState(const VirareAuditDerivedState& state, const std::string& cardId,
                                    const std::optional<VirareSessionSidecar>& sidecar);

    /// One pass over the live audit logs (none unless `vmOpen`: the machine runs); answers how many Virare
    /// cards but the machine's are live in the pass or not archived.
    int integrateAuditSessions(bool vmOpen);

    /// Logs a cloud-task reading's summary line when it differs from the last one.
    void noteCloudSummary(const VirareCloudReading& reading);
    /// A store read's list: the tasks the next integration lands.
    void setCloudTasks(std::vector<VirareCloudTask> tasks) { cloudTasks_ = std::move(tasks); }
    /// Lands the cloud tasks on their cards and removes or rests the cards of tasks that are gone.
    void integrateCloudTasks(TimePoint now);

    const std::vector<VirareCloudTask>& cloudTasks() const { return cloudTasks_; }
    /// Cloud-task card id to the (lower-case) chat the task is attached to; only ids with a card.
    const std::map<std::string, std::string>& cloudAttachedChats() const { return attachedChats_; }

private:
    void announce(const std::string& cardId, PromptKind kind);
    void removeCard(const std::string& cardId);

    CardStore& store_;
    std::shared_ptr<const VirareAuditProbe> probe_;
    Links links_;
    /// The cards of the source, the machine's and the cloud tasks' among them.
    CardIndex::Kind virareCards_;
    std::map<std::string, std::set<PromptKind>> chimedAskKinds_;
    std::vector<VirareCloudTask> cloudTasks_;
    std::map<std::string, std::string> attachedChats_;
    std::optional<std::string> lastCloudSummaryLine_;
};

} // namespace vidav
