// The whole of what the panel's views and controllers may read of the application state and ask of it, as
// the sum of its roles: the cards read, the prompt answers, the card actions, the arrangement and popovers,
// and the jumps. A view holds only the roles it uses, each on its own, even one that uses all five (the
// session card). The application state is the one implementation of all of them (`AppStatePanel`), and the
// sum is held only by the panel's view, which builds every part of the panel and hands each role on, and by
// the window's parts and the shell that hand the state to that view.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPromptAnswers.h"

namespace vidav {

/// Main thread only, like the state behind it.
class PanelState : public PanelCardReads,
                   public PanelPromptAnswers,
                   public PanelCardActions,
                   public PanelArrangement,
                   public PanelJumps {
protected:
    PanelState() = default;
    PanelState(const PanelState&) = delete;
    PanelState& operator=(const PanelState&) = delete;
    ~PanelState() = default;
};

} // namespace vidav
