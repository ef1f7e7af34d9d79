// What a mascot shows of a session, reduced to two values: the scene the creature is drawn in and the small
// sign drawn over it. The places that show a session's mascot build both from the session each time they
// rebuild; decorative mascots pass fixed values.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>

namespace vidav {

struct SessionSnapshot;

/// The creature's scene: `idle` rests, `working` and `busy` work, `waiting` and `asking` are alarmed. The
/// pairs draw alike but stay distinct, so a move between them is still a change for the views.
enum class MascotAgentStatus { idle, working, busy, waiting, asking };
constexpr std::array<EnumName<MascotAgentStatus>, 5> enumNames(MascotAgentStatus) {
    return {{{MascotAgentStatus::idle, "idle"},
             {MascotAgentStatus::working, "working"},
             {MascotAgentStatus::busy, "busy"},
             {MascotAgentStatus::waiting, "waiting"},
             {MascotAgentStatus::asking, "asking"}}};
}

/// The sign over the creature: sparks, a cross, a question mark, an exclamation mark or a tick.
enum class MascotOverlay { none, celebrate, error, question, permission, seal };
constexpr std::array<EnumName<MascotOverlay>, 6> enumNames(MascotOverlay) {
    return {{{MascotOverlay::none, "none"},
             {MascotOverlay::celebrate, "celebrate"},
             {MascotOverlay::error, "error"},
             {MascotOverlay::question, "question"},
             {MascotOverlay::permission, "permission"},
             {MascotOverlay::seal, "seal"}}};
}

/// Working in the foreground or background is `busy`; a finished or idle session rests; a session that
/// needs input is `asking` while the prompt shown is a question and `waiting` otherwise.
[[nodiscard]] MascotAgentStatus mascotAgentStatus(const SessionSnapshot& session);

/// An unseen failure or an open prompt wins; then a finish that flared celebrates, over the seal the card
/// may show (`sealed`).
[[nodiscard]] MascotOverlay mascotOverlay(const SessionSnapshot& session, bool sealed);

} // namespace vidav
