// The agent's own title of a card a subagent row became, read at once. The title channel answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <string>

namespace vidav {

class RowTitleReads : public virtual PortProvider {
public:
    virtual ~RowTitleReads() = default;
    /// Reads the card's title now, under the row's provider session id.
    virtual void readTitleNow(const std::string& key, const std::string& providerSessionId) = 0;
};

} // namespace vidav
