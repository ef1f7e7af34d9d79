// A canned process table behind the child rules' process facts, counting each kind of read.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav::testing {

struct CannedProcess {
    std::int32_t parent = 1;
    std::optional<TimePoint> start;
    std::vector<std::string> argv;
    std::map<std::string, std::string> environment;
};

struct CannedProcessTable {
    std::map<std::int32_t, CannedProcess> processes;
    int liveReads = 0;
    int parentLookups = 0;
    int argumentReads = 0;
    int environmentReads = 0;

    /// Facts over this table, which must outlive them.
    ClaudeChildLink::ProcessFacts facts() {
        ClaudeChildLink::ProcessFacts facts;
        facts.live = [this](std::int32_t pid) -> std::optional<ClaudeChildLink::ProcessGeneration> {
            ++liveReads;
            const auto found = processes.find(pid);
            if (found == processes.end())
                return std::nullopt;
            return ClaudeChildLink::ProcessGeneration{pid, found->second.start};
        };
        facts.parentOf = [this](std::int32_t pid) -> std::optional<std::int32_t> {
            ++parentLookups;
            const auto found = processes.find(pid);
            return found == processes.end() ? std::nullopt : std::optional(found->second.parent);
        };
        facts.arguments = [this](std::int32_t pid) -> std::optional<std::vector<std::string>> {
            ++argumentReads;
            const auto found = processes.find(pid);
            return found == processes.end() ? std::nullopt : std::optional(found->second.argv);
        };
        facts.environment = [this](std::int32_t pid) -> std::optional<std::map<std::string, std::string>> {
            ++environmentReads;
            const auto found = processes.find(pid);
            return found == processes.end() ? std::nullopt : std::optional(found->second.environment);
        };
        return facts;
    }
};

} // namespace vidav::testing
