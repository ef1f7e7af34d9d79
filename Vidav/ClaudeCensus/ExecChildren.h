// The `codex exec` children as the Claude child rules reach them: a mode change or a fold pass tells them
// too, and a separated exec child counts as an ephemeral child of its parent. The exec child channel answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class ExecChildren : public virtual PortProvider {
public:
    virtual ~ExecChildren() = default;
    /// Every Codex card is looked at again at its next event.
    virtual void markCardsForCheck() = 0;
    /// `childId` is an exec child without a transcript folded onto `parentKey`.
    virtual bool isSeparatedEphemeral(const std::string& parentKey, const std::string& childId) const = 0;
    /// Drops the child links of processes gone or reused.
    virtual void pruneChildLinks() = 0;
};

} // namespace vidav
