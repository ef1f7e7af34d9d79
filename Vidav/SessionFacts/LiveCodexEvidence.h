// The running Codex processes' evidence, as the proof of a restored Codex card reads it; the restore channel
// reads it with the reader in effect. The port lives here, beside the restore, because the Codex side stands
// on this folder.
#pragma once

#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Support/Port.h"

namespace vidav {

class LiveCodexEvidence : public virtual PortProvider {
public:
    virtual ~LiveCodexEvidence() = default;
    /// Read afresh.
    virtual CodexLiveThreadEvidence readEvidence() const = 0;
};

} // namespace vidav
