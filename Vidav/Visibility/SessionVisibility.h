// Which cards the panel does not draw, the transcript reads behind the returning-session rule, and the
// attention observers that look at every refreshed state.
#pragma once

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

/// What the hidden set is decided from besides the cards themselves.
struct HiddenSessionInputs {
    std::string patternsCSV;              ///< "hiddenSessionCwdPatterns"
    std::set<std::string> pinnedIds;      ///< cards pinned to the panel
    bool hideHeadless = true;             ///< the negation of "showHeadlessRuns"
    long long returnWindowHours = 168;    ///< "returnWindowHours"
    std::set<std::string> orphanChildIds; ///< child tasks whose parent session is gone
    std::set<std::string> resolutionIds;  ///< cards the resolution centre still shows (cooling or plate held)
};

class SessionVisibility {
public:
    virtual ~SessionVisibility() = default;

    /// The build the census names.
    std::string censusBuild;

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
    virtual void observeSettleTransitions(const SessionMap& sessions, AttentionObservers& observers) {
        observers.observeSettleTransitions(sessions);
    }
    virtual void observeFailurePins(const SessionMap& sessions, AttentionObservers& observers) {
        observers.observeFailurePins(sessions);
    }
    virtual void observeReminders(const SessionMap& sessions, TimePoint now, AttentionObservers& observers) {
        observers.observeReminders(sessions, now);
    }
};

/// A round of work ended while the agent keeps working.
bool isRoundEdge(const std::string& normalizedEventName, const std::optional<AgentActivity>& resultingStatus);

} // namespace vidav
