#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <vector>

namespace vidav::CodexDaemonTerminal {
namespace {

struct Candidate {
    std::int32_t pid = 0;
    std::string terminal;
};

/// The first candidate when every one sits in the same terminal; absent when there are none or several.
std::optional<std::int32_t> soleTerminal(const std::vector<Candidate>& candidates) {
    if (candidates.empty())
        return std::nullopt;
    const bool shared = std::ranges::all_of(
        candidates, [&](const Candidate& each) { return each.terminal == candidates.front().terminal; });
    return shared ? std::optional(candidates.front().pid) : std::nullopt;
}

} // namespace

std::optional<std::int32_t> findThreadTerminalProcess(const ProcessTableReader& table,
                                                      std::string_view threadId, std::string_view cwd,
                                                      const ProcessFacts& facts) {
    if (threadId.empty())
        return std::nullopt;
    std::vector<Candidate> resuming;
    std::vector<Candidate> inFolder;
    for (const std::int32_t pid : CodexProcesses::findCodexPids(table, {})) {
        const auto arguments = table.arguments(pid);
        if (!arguments || !CodexArgv::isCodexHost(*arguments) ||
            CodexArgv::subcommand(*arguments) == "app-server")
            continue;
        const auto terminal = facts.terminal(pid);
        if (!terminal || terminal->empty())
            continue;
        const auto resumed = CodexArgv::resumedThreadId(*arguments);
        if (resumed) {
            // Thread ids are UUIDs, which Codex writes in lower case; a user may type either.
            if (lowercased(*resumed) == lowercased(threadId))
                resuming.push_back({pid, *terminal});
            continue;
        }
        if (!cwd.empty() && facts.workingDirectory(pid) == cwd)
            inFolder.push_back({pid, *terminal});
    }
    if (!resuming.empty())
        return soleTerminal(resuming);
    return soleTerminal(inFolder);
}

ProcessFacts systemFacts() {
    return {[](std::int32_t pid) { return ProcessLookup::getCwd(pid); },
            [](std::int32_t pid) { return ProcessInfo::controllingTerminalPath(pid); }};
}

} // namespace vidav::CodexDaemonTerminal
