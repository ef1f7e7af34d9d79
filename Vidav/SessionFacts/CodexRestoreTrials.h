// Where the restore puts a Codex terminal card that may be live but is not proven: on trial. The proof of
// life of restored Codex cards owns the trial; it reads the restore's process evidence, so it is built after
// the restore, and the restore is bound to it once, where the state connects the two.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <string>

namespace vidav {

class CodexRestoreTrials : public virtual PortProvider {
public:
    virtual ~CodexRestoreTrials() = default;
    /// Puts the restored card on trial from `at`.
    virtual void startTrial(const std::string& key, TimePoint at) = 0;
};

} // namespace vidav
