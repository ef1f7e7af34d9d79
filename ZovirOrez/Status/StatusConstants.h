// The timing values that tune the status engine.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <chrono>

namespace vidav {

/// The durations the status engine compares against. The engine reads every threshold from the record it was
/// built with, never from a literal, so tests and tools can tune it.
struct StatusConstants {
    /// A running card whose witness pane has rested this long is checked for a silent stop.
    Duration witnessIdleDebounce = std::chrono::seconds{10};
    /// A blocked witness pane pins a waiting ask after this long.
    Duration witnessBlockedDebounce = std::chrono::seconds{2};
    /// After a turn ends, a witness reading "working" does not pull the card back to working for this long.
    Duration postStopWorkingSuppression = std::chrono::seconds{5};
    /// A subagent silent for this long is reaped.
    Duration subagentPruneThreshold = std::chrono::seconds{1200};
    /// The same for a subagent inside a tool call.
    Duration subagentMidToolPruneThreshold = std::chrono::seconds{7200};
    /// How long the just-finished flare lasts.
    Duration flareTTL = std::chrono::seconds{600};
    /// How long a witness reading "unknown" stays trustworthy.
    Duration witnessTrustWindow = std::chrono::seconds{30};
    /// Back-stop: a running card with a tool pending and no activity for this long gets its transcript
    /// sniffed.
    Duration backstopToolPending = std::chrono::seconds{180};
    /// Back-stop without a pending tool.
    Duration backstopBare = std::chrono::seconds{300};
    /// A card idle this long is not promoted to working by a witness sample.
    Duration deepRestPromotionGate = std::chrono::seconds{3600};
    /// A witness pane reading "working" this long promotes an idle card.
    Duration witnessWorkingDebounce = std::chrono::seconds{10};

    /// The values the application runs with (the same as a default-built record).
    static const StatusConstants standard;

    /// Equal when all eleven durations are.
    bool operator==(const StatusConstants&) const = default;
};

} // namespace vidav
