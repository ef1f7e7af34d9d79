// Every card's placement from the state of the moment: the hidden set, the panel's grouping and the herdr
// roster join, each derived afresh.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Visibility/VisibilityPlacements.h"

namespace vidav {

std::map<std::string, VisibilityPlacement> AppState::visibilityPlacements() {
    const std::set<std::string> hidden = hiddenSessionIds();
    const PanelGroups& grouping = panelGroups(hidden);
    const std::map<std::string, HerdrWitnessAgent> rows = herdr_->rosterRowsBySession();
    std::optional<HiddenSessionInputs> filters; // read once, and only when a card is hidden
    return VisibilityPlacements::derive({sessions_, hidden, grouping, rows, herdr_->sessionWorkspaceLabels(),
                                         herdr_->workspaceRoster(), [&](const std::string& key) {
                                             if (!filters)
                                                 filters = hiddenSessionInputs(pinnedSessionIds());
                                             return VisibilityPlacements::hiddenReason(key, sessions_,
                                                                                       *filters);
                                         }});
}

} // namespace vidav
