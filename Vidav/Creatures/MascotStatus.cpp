#include "Vidav/Creatures/MascotStatus.h"

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/SessionRest.h"

namespace vidav {

MascotAgentStatus mascotAgentStatus(const SessionSnapshot& session) {
    switch (session.status) {
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        return MascotAgentStatus::busy;
    case AgentActivity::finishedFlare:
    case AgentActivity::idle:
        return MascotAgentStatus::idle;
    case AgentActivity::needsInput:
        return session.displayedPromptKind() == PromptKind::question ? MascotAgentStatus::asking
                                                                     : MascotAgentStatus::waiting;
    }
    return MascotAgentStatus::idle;
}

MascotOverlay mascotOverlay(const SessionSnapshot& session, bool sealed) {
    const bool celebrating = session.status == AgentActivity::finishedFlare && !session.flareSuppressed;
    const auto glyph = SessionRest::panelOverlayGlyph(session, sealed);
    if (!glyph)
        return celebrating ? MascotOverlay::celebrate : MascotOverlay::none;
    switch (*glyph) {
    case PanelOverlayGlyph::failure:
        return MascotOverlay::error;
    case PanelOverlayGlyph::permission:
        return MascotOverlay::permission;
    case PanelOverlayGlyph::question:
        return MascotOverlay::question;
    case PanelOverlayGlyph::seal:
        return celebrating ? MascotOverlay::celebrate : MascotOverlay::seal;
    }
    return MascotOverlay::none;
}

} // namespace vidav
