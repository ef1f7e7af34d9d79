// The hover machine's diagnostics log, the popovers that hold the panel open and the card the panel focuses
// when hovering opens it.
#include "Vidav/AppState/AppState.h"

namespace vidav {

void AppState::recordHoverGate(const std::string& decision, bool hovering, const std::string& detail) {
    HoverGateRecord record;
    record.timestamp = clock_();
    record.hovering = hovering;
    record.decision = decision;
    record.surface = describe(surface_);
    record.activeSessionId = activeSessionId_;
    record.detail = detail;
    traceLog("Hover", "hover gate decision=" + decision + " hovering=" + (hovering ? "true" : "false") +
                          " surface=" + record.surface + " active=" + activeSessionId_.value_or("nil") +
                          " mode=" + record.runLoopMode + (detail.empty() ? "" : " " + detail));
    recentHoverGates_.push_back(std::move(record));
    while (recentHoverGates_.size() > recentHoverGatesLimit)
        recentHoverGates_.pop_front();
}

void AppState::panelPopoverDidOpen(PanelPopover popover) {
    panelPopoversOpen_.insert(std::move(popover));
    notify(AppStateField::panelPopoversOpen);
}

void AppState::panelPopoverDidClose(const PanelPopover& popover) {
    panelPopoversOpen_.erase(popover);
    notify(AppStateField::panelPopoversOpen);
}

} // namespace vidav
