// The panel's own bookkeeping beside the state: the hover machine's recent decisions, the popovers that hold
// the panel open, and the jumps' generations, closed failure banners and recent outcomes. Nothing else in the
// state reads it; the cards' failure lines it sets are the state's, which the status driver clears too.
#pragma once

#include "Vidav/AppState/HoverGateRecord.h"
#include "Vidav/AppState/JumpOutcomeRecord.h"
#include "Vidav/AppState/PanelPopover.h"
#include "ZovirOrez/Jump/JumpOutcome.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>

namespace vidav {

class AppState;

/// Main thread only, like the state it belongs to; built by the state over itself.
class PanelBookkeeping {
public:
    explicit PanelBookkeeping(AppState& state) : state_(state) {}
    PanelBookkeeping(const PanelBookkeeping&) = delete;
    PanelBookkeeping& operator=(const PanelBookkeeping&) = delete;

    // ---- Hover gate and popovers ----

    /// Keeps the newest `recentHoverGatesLimit` decisions of the panel's hover machine and logs each one
    /// in the "Hover" category.
    void recordHoverGate(const std::string& decision, bool hovering, const std::string& detail);
    const std::deque<HoverGateRecord>& recentHoverGates() const { return recentHoverGates_; }
    static constexpr std::size_t recentHoverGatesLimit = 50;
    /// Popovers that hold the panel open. Opening and closing always tell the observers, even when the
    /// set stays the same.
    const std::set<PanelPopover>& panelPopoversOpen() const { return panelPopoversOpen_; }
    void panelPopoverDidOpen(PanelPopover popover);
    void panelPopoverDidClose(const PanelPopover& popover);

    // ---- Jumps ----

    /// A jump begins: the generation goes up by one and the closed banners are forgotten. Returns the new
    /// generation.
    std::uint64_t beginJump();
    /// Keeps the outcome among the newest `recentJumpOutcomesLimit`, logs it in the "Jump" category and
    /// sets the card's failure from it (a failure) or clears it (anything else).
    void recordJumpOutcome(const JumpOutcome& outcome, const std::string& sessionId, bool wasRetry);
    /// The user closed the card's jump-failure line: it goes, and late failures of the current jump for
    /// the card are ignored until the next jump begins. Tells `jumpFailures` even when there was none.
    void dismissJumpFailure(const std::string& sessionId);
    std::uint64_t jumpGeneration() const { return jumpGeneration_; }
    const std::set<std::string>& dismissedJumpFailureSessionIDs() const {
        return dismissedJumpFailureSessionIDs_;
    }
    const std::deque<JumpOutcomeRecord>& recentJumpOutcomes() const { return recentJumpOutcomes_; }
    static constexpr std::size_t recentJumpOutcomesLimit = 50;

private:
    AppState& state_;
    std::deque<HoverGateRecord> recentHoverGates_;
    std::set<PanelPopover> panelPopoversOpen_;
    std::deque<JumpOutcomeRecord> recentJumpOutcomes_;
    std::uint64_t jumpGeneration_ = 0;
    std::set<std::string> dismissedJumpFailureSessionIDs_;
};

} // namespace vidav
