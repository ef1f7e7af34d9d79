// The key of an app card (a chat or Virare card by its id, a Codex app thread as "codexapp:" and the thread),
// as the card names and the panel's fold keep their records under it. The app card channel answers; the port
// lives here because the app cards' folder stands on this one.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <optional>
#include <string>

namespace vidav {

class AppCardKeyLookup : public virtual PortProvider {
public:
    virtual ~AppCardKeyLookup() = default;
    /// The key of the app card under `sessionId`; none for another card or without one.
    virtual std::optional<std::string> appCardKey(const std::string& sessionId) const = 0;
};

} // namespace vidav
