// Which cards the panel does not draw, the transcript reads behind the returning-session rule, and the
// attention observers that look at every refreshed state.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "Vidav/Visibility/AttentionObservers.h"
#include "Vidav/Visibility/ReturningInteractionMemo.h"
#include "Vidav/Visibility/VisibilityCensus.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class SaveQueue;

/// What the hidden set is decided from besides the cards themselves.
struct HiddenSessionInputs {
    std::string patternsCSV;              ///< "hiddenSessionCwdPatterns"
    std::set<std::string> pinnedIds;      ///< cards pinned to the panel
    bool hideHeadless = true;             ///< the negation of "showHeadlessRuns"
    long long returnWindowHours = 168;    ///< "returnWindowHours"
    std::set<std::string> orphanChildIds; ///< child tasks whose parent session is gone
    std::set<std::string> resolutionIds;  ///< cards the resolution centre still shows (cooling or plate held)
    /// The cards changed since the last set asked with changes; absent, the set is worked out from every
    /// card and not kept. With the same inputs, only the changed cards are judged again.
    const CardChanges* changedCards = nullptr;

    bool sameBesidesCards(const HiddenSessionInputs& other) const {
        return patternsCSV == other.patternsCSV && pinnedIds == other.pinnedIds &&
               hideHeadless == other.hideHeadless && returnWindowHours == other.returnWindowHours &&
               orphanChildIds == other.orphanChildIds && resolutionIds == other.resolutionIds;
    }
};

class SessionVisibility {
public:
    virtual ~SessionVisibility() = default;

    /// The build the census names.
    std::string censusBuild;
    /// Where the census is written and flushed once encoded; null: at once. Outlives this.
    SaveQueue* saves = nullptr;

    /// Ids of cards not drawn on the panel: the filters' hidden ids less the cards the resolution centre
    /// still shows, plus every archived card not waiting for the user. Pinned cards are never hidden by a
    /// filter.
    virtual std::set<std::string> hiddenSessionIds(const SessionMap& sessions,
                                                   const HiddenSessionInputs& inputs);
    /// The modification time and size of the transcript at `path`; absent when its status cannot be read.
    virtual std::optional<TranscriptFacts> transcriptFacts(const std::string& path);
    /// The newest real interaction in the end of the transcript at `path`, read as
    /// `TranscriptInteraction::newestRealInteractionInFile` reads it: a regular file only, opened without
    /// blocking, never more than its last 4 MiB. Called from the main thread and from a worker queue, so an
    /// override keeps no unguarded state.
    virtual TranscriptInteraction::Newest readNewestRealInteraction(const std::string& path,
                                                                    std::optional<TimePoint> horizon);
    /// Records where the panel places each card in "visibility.json" beside the sessions file, overwriting
    /// it whole; a failure is ignored. Nothing reads the file back.
    virtual void writeVisibilityCensus(const VisibilityCensus::Inputs& census);
    /// The attention observers, run in this order after each refresh of the live state.
    /// `changes` names the cards changed since the last run; the others are as the observers last saw them.
    virtual void observeSettleTransitions(const SessionMap& sessions, const CardChanges& changes,
                                          AttentionObservers& observers) {
        observers.observeSettleTransitions(sessions, changes);
    }
    virtual void observeFailurePins(const SessionMap& sessions, const CardChanges& changes,
                                    AttentionObservers& observers) {
        observers.observeFailurePins(sessions, changes);
    }
    virtual void observeReminders(const SessionMap& sessions, TimePoint now, AttentionObservers& observers) {
        observers.observeReminders(sessions, now);
    }

private:
    // The last set worked out from every card, brought up to date card by card while the inputs stay.
    HiddenSessionInputs keptInputs_;
    std::set<std::string> keptHidden_;
    VisibilityCensus::Records censusRecords_;
    bool kept_ = false;
    /// The cards it was kept for: one service may serve more than one state.
    const SessionMap* keptFor_ = nullptr;
};

/// A round of work ended while the agent keeps working.
bool isRoundEdge(const std::string& normalizedEventName, const std::optional<AgentActivity>& resultingStatus);

} // namespace vidav
