// The git facts channel: when each card's working folder is probed (after events that may have changed it, at
// restore and when the panel opens), the probes run off the main thread, and which results land on a card.
// It owns when each card was last probed, the folder each card's last landed probe was of, the panel-open
// pace and the git queue; it changes cards only through the card store. Main thread, but for the probes.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/SessionFacts/GitFactsReader.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class GitFactsChannel : public GitProbes {
public:
    using Probe = std::function<GitProbeResult(const std::string& cwd)>;
    using Dispatch = std::function<void(std::function<void()> work)>;

    /// A probe's result is applied on the main queue; a probe runs, and its result lands, only while the
    /// token holds true.
    struct Links : ChannelBasics {};

    /// A card without a branch is looked at again after this, on its next event.
    static constexpr Duration branchlessReprobeAfter = std::chrono::seconds(60);
    /// Panel opening probes at most this often, only cards probed at least this long ago, and at most
    /// `expandProbeBudget` of them.
    static constexpr Duration expandProbeInterval = std::chrono::milliseconds(5000);
    static constexpr std::size_t expandProbeBudget = 12;

    GitFactsChannel(CardStore& store, Links links);
    GitFactsChannel(const GitFactsChannel&) = delete;
    GitFactsChannel& operator=(const GitFactsChannel&) = delete;

    /// After an event was reduced into the card: probes its folder when the folder became known or changed,
    /// on "Stop", and for a card without a branch once more than a minute has passed since its last probe.
    void maybeRefresh(const std::string& sessionId, const std::optional<std::string>& cwdBefore,
                      const std::string& normalizedEventName) override;
    /// The open list came on screen: probes at most 12 cards with a branch, the longest unprobed first, at
    /// most every 5 s; the cards chosen (none when too soon).
    std::vector<std::string> refreshOnPanelExpand(TimePoint now);
    /// The cards with a local folder and a branch, not sealed, last probed at least `freshness` before `now`
    /// (never-probed first, then the oldest, equal times by key), at most `budget` of them.
    static std::vector<std::string> expandProbeTargets(const SessionMap& sessions,
                                                       const std::map<std::string, TimePoint>& probedAt,
                                                       TimePoint now, Duration freshness, std::size_t budget);

    /// Replaces the probe of a folder (the repository's files and git by default); an empty one restores it.
    void setProbeOverride(Probe probe) { probeOverride_ = std::move(probe); }
    /// Where a started probe runs: the git queue by default (an empty one restores it).
    void setDispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }
    /// Blocks until the started probes have run; their results then wait on the main queue.
    void waitForProbes();

    /// Per card, when its last probe started.
    const std::map<std::string, TimePoint>& checkedAt() const { return checkedAt_; }
    /// When the panel-open probe last ran; absent before the first.
    const std::optional<TimePoint>& lastExpandProbeAt() const { return lastExpandProbeAt_; }

    /// Per card, the folder its last landed probe was of.
    const std::map<std::string, std::string>& completedCwds() const { return completedCwds_; }
    std::optional<std::string> completedCwd(const std::string& sessionId) const;
    /// Records a landed probe of `cwd`; tells `gitProbeCompletedCwd`.
    void setCompletedCwd(const std::string& sessionId, std::string cwd);
    /// Forgets the card's landed probe; tells only when there was one.
    void forgetCompletion(const std::string& sessionId);
    /// Forgets the landed probes of cards that are gone; tells only when there was one.
    /// Looks only at the cards `changes` names (all of them when it names every card).
    void forgetCompletionsOfGoneCards(const CardChanges& changes = CardChanges::everything());
    /// The card is gone: its landed probe and its probe time are forgotten.
    void forget(const std::string& sessionId);

private:
    void probeDetached(const std::string& sessionId, const std::string& cwd);
    void apply(const std::string& sessionId, const std::string& cwd, const GitProbeResult& result);

    CardStore& store_;
    Links links_;
    std::map<std::string, std::string> completedCwds_;
    std::map<std::string, TimePoint> checkedAt_;
    std::optional<TimePoint> lastExpandProbeAt_;
    Probe probeOverride_;
    Dispatch dispatch_;
    /// Made on the first probe run on it; runs one probe at a time.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace vidav
