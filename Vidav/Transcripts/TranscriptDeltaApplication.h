// What one change record of a transcript does to its card's working copy: activity, turn state, prompt and
// reply rows, finished background tasks, the transcript's failure, continuation after a stop, and the asks
// found in the transcript. The state stores the copy and feeds the status-driver inputs the outcome names.
#pragma once

#include "ZovirOrez/Codex/CodexAppAsk.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Transcripts/ConversationTailDelta.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::TranscriptDeltaApplication {

/// Chat rows a card keeps.
inline constexpr int recentMessageLimit = 10;

struct Context {
    const std::string& sessionId;
    /// The path the session follows; the asks are checked against it.
    std::optional<std::string> transcriptPath;
    const StatusEngine& engine;
    const VidavClock& clock;
    /// The Codex command-line question controller answers this session's questions itself.
    bool controllerOwnsSession = false;
};

struct Outcome {
    bool changed = false;      ///< the working copy must be stored
    bool tasksChanged = false; ///< the number of background tasks changed
    bool asksTouched = false;  ///< an ask operation changed the card
    std::optional<LimitStall> pendingStall;
    std::optional<ServerWait> pendingWait;
    bool clearStall = false;
    bool clearWait = false;
    bool withdrawFailure = false;
    /// How many asks this record raised fresh: one "PermissionRequest" sound each.
    int freshAsks = 0;
    /// The kind of the newest ask raised fresh.
    std::optional<PromptKind> newAskKind;
};

/// Applies the record to `card` (the working copy) and `asks` (the session's desktop-app asks).
Outcome applyToCard(const ConversationTailDelta& record, SessionSnapshot& card,
                    std::vector<CodexAppAsk>& asks, const Context& context);

} // namespace vidav::TranscriptDeltaApplication
