// The headless print runs as the census asks for them while it joins a list: whether a listed process is a
// print run, and which runs a complete list lets go. The headless channel keeps them.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/Port.h"

#include <optional>
#include <set>
#include <string>

namespace vidav {

class CensusHeadlessRuns : public virtual PortProvider {
public:
    virtual ~CensusHeadlessRuns() = default;
    /// The run remembered or newly recognised for the record's process under `key`; absent when the
    /// process is no print run.
    virtual std::optional<ProcessIdentity> headlessRun(const ClaudeAgentList::Record& record,
                                                       const std::string& key,
                                                       const std::string& profile) = 0;
    /// After a complete list of `profile`: its runs not in `listed` are forgotten once their process ended.
    virtual void forgetUnlisted(const std::string& profile, const std::set<std::string>& listed) = 0;
};

} // namespace vidav
