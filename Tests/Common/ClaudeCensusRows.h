// A row of Claude's agent list as the census tests write it: a session in its own folder under
// "/work", named "task <id>", started ten minutes before `listedAt`, its process waiting when the row is.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vidav::testing {

inline ClaudeAgentList::Record listedSession(const std::string& sessionID, ClaudeAgentList::Activity activity,
                                             std::optional<std::int32_t> pid, TimePoint listedAt) {
    ClaudeAgentList::Record record;
    record.sessionID = sessionID;
    record.pid = pid;
    record.cwd = "/work/" + sessionID;
    record.startedAt = listedAt - std::chrono::minutes(10);
    record.name = "task " + sessionID;
    record.activity = activity;
    record.processWaiting = activity == ClaudeAgentList::Activity::waiting;
    return record;
}

} // namespace vidav::testing
