// The offer to undo the latest archive of a card.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <string>

namespace vidav {

/// Present only while the session is still archived with the same archive time.
struct ArchiveUndoOffer {
    std::string sessionId;
    TimePoint archivedAt{};

    bool operator==(const ArchiveUndoOffer&) const = default;
};

} // namespace vidav
