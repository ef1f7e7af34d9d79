// The "Agent" rows the headless channel placed for the census's print runs, as the Codex subagents read them:
// those rows are never separated into cards of their own. The headless channel answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <map>
#include <string>

namespace vidav {

class HeadlessRows : public virtual PortProvider {
public:
    virtual ~HeadlessRows() = default;
    /// The card of each row it placed, by the row's id.
    virtual const std::map<std::string, std::string>& parents() const = 0;
};

} // namespace vidav
