// The focused card, as a channel that adds cards reads and sets it: a first card takes the focus when none
// has it. The state answers; the focus is its own.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <optional>
#include <string>

namespace vidav {

class CardFocus : public virtual PortProvider {
public:
    virtual ~CardFocus() = default;
    virtual const std::optional<std::string>& activeSessionId() const = 0;
    virtual void setActiveSessionId(std::optional<std::string> sessionId) = 0;
};

} // namespace vidav
