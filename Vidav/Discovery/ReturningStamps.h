// The returning evidence a card made from a find records at once, from its transcript's end. The returning
// channel answers.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <optional>
#include <string>

namespace vidav {

class ReturningStamps : public virtual PortProvider {
public:
    virtual ~ReturningStamps() = default;
    /// From the given transcript when not empty, else the card's own.
    virtual void stamp(const std::string& sessionId, const std::optional<std::string>& transcriptPath) = 0;
};

} // namespace vidav
