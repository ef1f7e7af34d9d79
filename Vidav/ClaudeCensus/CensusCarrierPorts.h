// What the census carriers read of the census and tell the headless channel: which processes the census saw
// running each listed session, and which processes send hook events of their own.
#pragma once

#include "ZovirOrez/Support/Port.h"
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vidav {

/// Per profile, per listed session id, the pids the census saw running that session.
using CensusProcessesByProfile = std::map<std::string, std::map<std::string, std::set<std::int32_t>>>;

/// The census channel's last sightings.
class CensusProcessSightings : public virtual PortProvider {
public:
    virtual ~CensusProcessSightings() = default;
    virtual const CensusProcessesByProfile& censusProcesses() const = 0;
};

/// The headless channel's record of the processes that send hook events.
class HookProcessNotes : public virtual PortProvider {
public:
    virtual ~HookProcessNotes() = default;
    /// A live process sent a local Claude hook event.
    virtual void noteHookProcess(std::int32_t pid) = 0;
};

} // namespace vidav
