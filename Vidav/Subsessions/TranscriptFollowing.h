// The following of a card's transcript, as the channels that make or fill cards ask for it: the subagent
// rows, the merge of found sessions, the restore and the desktop app's threads. The transcript channel
// answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class TranscriptFollowing : public virtual PortProvider {
public:
    virtual ~TranscriptFollowing() = default;
    /// Follows the card's transcript, when it has one not followed yet.
    virtual void attachIfNeeded(const std::string& sessionId) = 0;
};

} // namespace vidav
