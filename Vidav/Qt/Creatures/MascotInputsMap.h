// A session's mascot inputs as the mascot view binds them: {status, overlay, sessionKey, projectKey,
// paneKey}, stored names for the enumerations and "" for an absent key.
#pragma once

#include "Vidav/Creatures/MascotFigure.h"

#include <QVariantMap>

#include <optional>
#include <string>

namespace vidav {

/// The inputs of `session` (none: a resting mascot without a sign), cast under `sessionKey` (none: the
/// cast's idle choice).
QVariantMap mascotInputsMap(const SessionSnapshot* session, bool sealed,
                            const std::optional<std::string>& sessionKey);

} // namespace vidav
