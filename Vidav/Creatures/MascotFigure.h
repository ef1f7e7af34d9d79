// What a mascot view draws, decided from its inputs: which painter (a species creature or the Vodav
// character), with which species or skin, at ease or not; and the clock values it hands everything inside it
// (speed, whether to animate). Plain values, so the view only binds them.
#pragma once

#include "Vidav/Creatures/MascotStatus.h"

#include <optional>
#include <string>

namespace vidav {

class CreatureCast;
class MascotAnimationGate;
struct SessionSnapshot;

/// What a place that shows a session's mascot passes its view: the scene and the sign from the session,
/// and the creature keys of its project and terminal pane.
struct MascotSessionInputs {
    MascotAgentStatus status = MascotAgentStatus::idle;
    MascotOverlay overlay = MascotOverlay::none;
    std::optional<std::string> projectKey;
    std::optional<std::string> paneKey;
    bool operator==(const MascotSessionInputs&) const = default;
};

/// `sealed`: the card shows its done seal (the card only; the wing and the plate pass false).
MascotSessionInputs mascotSessionInputs(const SessionSnapshot& session, bool sealed);

/// The mascot view's inputs as its callers give them: the session's keys (none for a decorative mascot),
/// a species to draw instead of asking the cast, the classic Vodav character forced, and a Vodav skin.
struct MascotFigureInputs {
    std::string source = "claude";
    MascotAgentStatus status = MascotAgentStatus::idle;
    std::optional<std::string> sessionKey;
    std::optional<std::string> projectKey;
    std::optional<std::string> paneKey;
    /// A species id; one the registry does not know counts as none.
    std::optional<std::string> speciesOverride;
    bool forceOriginal = false;
    /// "classic" or "starlight"; any other text counts as none.
    std::optional<std::string> rodarSkinOverride;
};

struct MascotFigure {
    /// True: the Vodav painter in `skin`; false: the creature painter with `speciesId`.
    bool rodar = true;
    std::string speciesId;
    /// "classic" or "starlight".
    std::string skin = "classic";
    bool atEase = false;
    bool operator==(const MascotFigure&) const = default;
};

/// The classic Vodav character when forced; else the override species; else the cast's answer. The Vodav
/// character takes the skin override, else its variant's skin. Only "virare" at `idle` is at ease.
MascotFigure mascotFigure(const MascotFigureInputs& inputs, CreatureCast& cast);

/// Whether the gate lets mascots move: the panel on screen (or the container animating while it is hidden),
/// the displays awake, no reduce motion. Without a gate everything may move.
bool gatedAnimationsActive(const MascotAnimationGate* gate, bool animatesWhilePanelHidden);

/// The "mascotSpeed" setting (percent) as a clock multiplier: 100 gives 1.0, 0 stops the scene at t = 0;
/// a negative or non-finite value reads as 0, an absent one as 1.0.
double mascotSpeed(std::optional<double> percent);

} // namespace vidav
