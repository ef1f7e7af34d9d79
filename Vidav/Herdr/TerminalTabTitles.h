// The terminal tab titles herdr's session names fall back on; the tab-title channel reads them.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Port.h"

#include <optional>
#include <string>

namespace vidav {

class TerminalTabTitles : public virtual PortProvider {
public:
    virtual ~TerminalTabTitles() = default;
    /// The card's terminal tab title as last read; absent when none.
    virtual std::optional<std::string> titleOf(const SessionSnapshot& card) const = 0;
};

} // namespace vidav
