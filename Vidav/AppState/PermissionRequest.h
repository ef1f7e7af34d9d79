// A permission ask held for the user while the panel shows it.
#pragma once

#include "Vidav/AppState/ReplyChannel.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Status/StatusDriverRequests.h"

#include <optional>
#include <string>
#include <utility>

namespace vidav {

/// Held in memory only while the ask is open. Copies answer the same connection through one reply channel.
class PermissionRequest {
public:
    PermissionRequest(HookEvent event, ReplyChannel continuation, std::string promptId,
                      bool allowsPersistentApproval, bool persistenceFailed = false)
        : event_(std::move(event)), continuation_(std::move(continuation)), promptId_(std::move(promptId)),
          allowsPersistentApproval_(allowsPersistentApproval), persistenceFailed_(persistenceFailed) {}

    const HookEvent& event() const { return event_; }
    const ReplyChannel& continuation() const { return continuation_; }
    /// The id the driver gave the ask; for a socket-held ask, its connection's.
    const std::string& promptId() const { return promptId_; }
    const std::optional<std::string>& toolUseId() const { return event_.toolUseId; }

    bool allowsPersistentApproval() const { return allowsPersistentApproval_; }
    void setAllowsPersistentApproval(bool allows) { allowsPersistentApproval_ = allows; }
    bool persistenceFailed() const { return persistenceFailed_; }
    void setPersistenceFailed(bool failed) { persistenceFailed_ = failed; }

private:
    HookEvent event_;
    ReplyChannel continuation_;
    std::string promptId_;
    bool allowsPersistentApproval_;
    bool persistenceFailed_;
};

static_assert(StatusDriverPermission<PermissionRequest>);

} // namespace vidav
