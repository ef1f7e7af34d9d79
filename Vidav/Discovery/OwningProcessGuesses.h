// The guesses a found card takes from the process that owns it: the Codex desktop app's bundle, and the
// environment the agent inherited. The state answers with the Codex process guesses on the card it stores,
// judged against the owning process the caller read (which may differ from the card's recorded one); a key
// without a card changes nothing.
#pragma once

#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vidav {

class OwningProcessGuesses : public virtual PortProvider {
public:
    virtual ~OwningProcessGuesses() = default;
    /// Stamps or withdraws the card's desktop-app bundle, judged against `owningProcess`; true when the card
    /// changed.
    virtual bool
    stampCodexAppBundleFromOwningProcess(const std::string& sessionId,
                                         const std::optional<ProcessIdentity>& owningProcess) = 0;
    /// Applies the environment walked from `walkedPid` to the card; true when the card changed.
    virtual bool
    applyInheritedEnvironment(const std::string& sessionId,
                              const std::optional<ProcessIdentity>& owningProcess,
                              std::optional<std::int32_t> walkedPid,
                              const std::optional<std::map<std::string, std::string>>& walkedEnvironment) = 0;
};

} // namespace vidav
