// The timing values that tune the status engine.
#pragma once

namespace vidav {

/// Durations in seconds that the status engine compares against. The engine reads every threshold from the
/// record it was built with, never from a literal, so tests and tools can tune it.
struct StatusConstants {
    /// A running card whose witness pane has rested this long is checked for a silent stop.
    double witnessIdleDebounce = 10;
    /// A blocked witness pane pins a waiting ask after this long.
    double witnessBlockedDebounce = 2;
    /// After a turn ends, a witness reading "working" does not pull the card back to working for this long.
    double postStopWorkingSuppression = 5;
    /// A subagent silent for this long is reaped.
    double subagentPruneThreshold = 1200;
    /// The same for a subagent inside a tool call.
    double subagentMidToolPruneThreshold = 7200;
    /// How long the just-finished flare lasts.
    double flareTTL = 600;
    /// How long a witness reading "unknown" stays trustworthy.
    double witnessTrustWindow = 30;
    /// Back-stop: a running card with a tool pending and no activity for this long gets its transcript
    /// sniffed.
    double backstopToolPending = 180;
    /// Back-stop without a pending tool.
    double backstopBare = 300;
    /// A card idle this long is not promoted to working by a witness sample.
    double deepRestPromotionGate = 3600;
    /// A witness pane reading "working" this long promotes an idle card.
    double witnessWorkingDebounce = 10;

    /// The values the application runs with (the same as a default-built record).
    static const StatusConstants standard;

    bool operator==(const StatusConstants&) const = default;
};

} // namespace vidav
