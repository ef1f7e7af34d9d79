// The pure per-session status state machine: working, working in the background, needs input, just finished,
// idle.
#pragma once

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Transcripts/BackgroundCompletion.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

struct ReapedSubagentDeath;
struct SessionSnapshot;
struct SideEffect;
struct StatusInput;

/// Holds nothing but a clock and the tuning constants: every piece of state it reasons about lives in the
/// session it is handed. It reads no files, starts no work, never looks at another session and never fails;
/// an input that does not fit the session's state is ignored. Main thread only, one input at a time.
///
/// Every call reads the clock exactly once and uses that instant for every stamp and comparison it makes.
/// Activity changes only through the rules' one `move` primitive (or the two helpers of the session that set
/// "needs input"), and any status but "needs input" empties the session's open prompts.
class StatusEngine {
public:
    /// The text that opens a background-task report the agent wakes on.
    static constexpr std::string_view backgroundTaskEnvelopePrefix = BackgroundTaskEnvelope::prefix;
    /// The value between the first "<tag>" and the first "</tag>" after it, trimmed; absent when blank.
    static std::optional<std::string> envelopeValue(std::string_view text, std::string_view tag) {
        return BackgroundTaskEnvelope::value(text, tag);
    }

    StatusEngine(std::function<TimePoint()> clock, StatusConstants constants);
    StatusEngine(VidavClock clock, StatusConstants constants);

    const VidavClock& clock() const { return clock_; }
    const StatusConstants& constants() const { return constants_; }

    /// Applies one input to `session` and returns what the host must do. Only a hook or a tick ever returns
    /// effects.
    std::vector<SideEffect> apply(const StatusInput& input, SessionSnapshot& session) const;

    /// Whether a tick could change `session` or ask anything of the host: the status clock skips the cards it
    /// cannot, so a pass over thousands of resting cards copies none of them.
    bool tickMayAct(const SessionSnapshot& session) const;

    /// A turn started outside the hooks (transcripts, app-server threads, chat readers); `realInteraction`
    /// tells whether a human started it. Unlike a prompt hook it never clears a failure or an ask.
    void applyTurnStart(SessionSnapshot& session, bool realInteraction) const;
    /// The turn ended, interrupted or not.
    void applyTurnEnd(SessionSnapshot& session, bool interrupted) const;
    /// The agent is active inside a turn: working unless it waits for the user.
    void applyTurnActivity(SessionSnapshot& session) const;

    /// Settles a session after one of its reaped subagents reported back; returns the withdrawn death record.
    std::optional<ReapedSubagentDeath> applyCompletionFromReapedSubagent(const std::string& agentId,
                                                                         SessionSnapshot& session,
                                                                         TimePoint now) const;

private:
    std::vector<SideEffect> applyInput(const StatusInput& input, SessionSnapshot& session) const;

    VidavClock clock_;
    StatusConstants constants_;
};

} // namespace vidav
