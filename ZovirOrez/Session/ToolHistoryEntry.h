// One tool call in a session's history.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Support/UUID.h"

#include <optional>
#include <string>
#include <utility>

namespace vidav {

struct ToolHistoryEntry {
    std::string id; ///< a fresh random UUID per entry
    std::string tool;
    std::optional<std::string> description; ///< the one-line description
    TimePoint timestamp;                    ///< when the call was recorded
    bool success = false;
    std::optional<std::string> agentType; ///< the subagent kind the caller names for the call

    ToolHistoryEntry(std::string tool, std::optional<std::string> description, TimePoint timestamp,
                     bool success, std::optional<std::string> agentType = std::nullopt)
        : id(makeUUIDString()), tool(std::move(tool)), description(std::move(description)),
          timestamp(timestamp), success(success), agentType(std::move(agentType)) {}

    bool operator==(const ToolHistoryEntry&) const = default;
};

} // namespace vidav
