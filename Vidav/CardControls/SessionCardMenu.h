// The session card's context menu: the model the card fills, the callbacks it wires, and the builder that
// makes the menu (with its "Mascot" rungs) at the moment of the click.
#pragma once

#include "Vidav/CardControls/MenuEntry.h"
#include "Vidav/Creatures/CreatureRule.h"
#include "Vidav/Creatures/SpeciesRecord.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class CreatureCast;
class L10n;

struct SessionCardMenuModel {
    std::string sessionId;
    /// The keys of the card's project and pane rules; none when the card has no project or pane.
    std::optional<std::string> projectKey;
    std::optional<std::string> paneKey;
    /// The agent source (the target of the agent-wide rule) and its display name.
    std::string source;
    std::string sourceLabel;
    bool canRename = false;
    bool needsYou = false;
    bool parked = false;
    bool canPark = false;
    /// The rest phases the card may move to, in the order offered.
    std::vector<SessionRestPhase> moveTargets;
    bool pinned = false;
    bool canPin = false;
    bool canArchive = false;
    /// The card was dragged into another folder's group and has a recorded home there.
    bool movedHome = false;
    bool operator==(const SessionCardMenuModel&) const = default;
};

/// What the card's owner does for each command; an absent one makes its item do nothing.
struct SessionCardMenuCallbacks {
    std::function<void()> onRename;
    std::function<void()> onDismissNeedsYou;
    std::function<void()> onPark;
    std::function<void()> onUnpark;
    std::function<void(SessionRestPhase)> onMove;
    std::function<void()> onTogglePin;
    std::function<void()> onArchive;
    std::function<void()> onBackToFolder;
};

namespace SessionCardMenuBuilder {

/// The rules' clock: read when a choice is made, so each rule carries the time of its choice.
using Clock = std::function<TimePoint()>;

/// The card menu for `model`: the commands it offers, a separator when there is any, then "Mascot".
MenuEntries build(const SessionCardMenuModel& model, const SessionCardMenuCallbacks& callbacks,
                  CreatureCast& cast, const L10n& l10n, Clock now);

/// The species every rung offers: those of the pool of the first rule found for the card (session, pane,
/// project, agent) when it rotates over a non-empty pool, else the active collection's.
std::vector<SpeciesRecord> listedSpecies(const SessionCardMenuModel& model, const CreatureCast& cast);

/// One mascot rung: the listed species and "Vodav", each writing a rule at `scope` for `target`, and when
/// a rule exists there, a separator and its removal.
MenuEntry rung(const std::string& title, CreatureRuleScope scope, const std::string& target,
               const std::vector<SpeciesRecord>& listed, const SessionCardMenuModel& model,
               CreatureCast& cast, const L10n& l10n, Clock now);

} // namespace SessionCardMenuBuilder

} // namespace vidav
