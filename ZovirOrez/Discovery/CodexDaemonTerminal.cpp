#include "ZovirOrez/Discovery/CodexDaemonTerminal.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <vector>

namespace vidav::CodexDaemonTerminal {
namespace {

/// The processes of one terminal that could show the thread, and when the first of them started.
struct Terminal {
    std::string path;
    std::int32_t pid = 0;
    std::optional<TimePoint> started;
};

/// `path` with "." and ".." resolved and no trailing slash, so that spellings of one folder compare equal.
std::string normalFolder(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

/// The folder the Codex `pid` works in: its "-C" folder, resolved from its working folder when relative.
std::optional<std::string> workingFolder(std::int32_t pid, const std::vector<std::string>& arguments,
                                         const ProcessFacts& facts) {
    const auto own = facts.workingDirectory(pid);
    const auto option = CodexArgv::workingFolderOption(arguments);
    if (!option)
        return own ? std::optional(normalFolder(*own)) : std::nullopt;
    const std::filesystem::path given(*option);
    if (given.is_absolute())
        return normalFolder(given);
    return own ? std::optional(normalFolder(std::filesystem::path(*own) / given)) : std::nullopt;
}

void addCandidate(std::vector<Terminal>& terminals, std::int32_t pid, const std::string& terminal,
                  std::optional<TimePoint> started) {
    const auto same = std::ranges::find(terminals, terminal, &Terminal::path);
    if (same == terminals.end()) {
        terminals.push_back({terminal, pid, started});
        return;
    }
    if (started && (!same->started || *started < *same->started))
        same->started = started;
}

/// The one terminal, or the one whose Codex started the thread.
Finding choose(std::vector<Terminal> terminals, std::string_view threadId) {
    if (terminals.empty())
        return {};
    if (terminals.size() == 1)
        return {terminals.front().pid, false};
    const auto created = threadCreationTime(threadId);
    if (!created)
        return {std::nullopt, true};
    // Start times are whole seconds counted from a boot time in whole seconds, so they read up to two seconds
    // early; the clock may have been set since the boot, too. One that reads as starting in the second after
    // the thread began could still have started it.
    constexpr std::chrono::seconds slack{1};
    if (std::ranges::any_of(terminals, [&](const Terminal& each) {
            // Counted back from the start time: the thread's own time may lie near the clock's end.
            return each.started && *each.started > *created && *each.started - slack <= *created;
        }))
        return {std::nullopt, true};
    std::erase_if(terminals, [&](const Terminal& each) {
        return !each.started || *each.started > *created || *each.started < *created - startupWindow;
    });
    if (terminals.empty())
        return {std::nullopt, true};
    std::ranges::sort(terminals, std::ranges::greater{}, [](const Terminal& each) { return *each.started; });
    if (terminals.size() > 1 && *terminals[0].started == *terminals[1].started)
        return {std::nullopt, true};
    return {terminals.front().pid, false};
}

} // namespace

std::optional<TimePoint> threadCreationTime(std::string_view threadId) {
    if (!isUUIDText(threadId) || threadId[14] != '7')
        return std::nullopt;
    // The first two groups: eight and four hexadecimal digits, around the first dash.
    const std::string digits = std::string(threadId.substr(0, 8)) + std::string(threadId.substr(9, 4));
    std::int64_t milliseconds = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), milliseconds, 16);
    // Forty-eight bits of milliseconds reach past what the clock's nanoseconds hold (the year 2262): such an
    // id names no moment this machine can have seen.
    constexpr std::int64_t latest =
        std::chrono::duration_cast<std::chrono::milliseconds>(TimePoint::duration::max()).count();
    if (milliseconds > latest)
        return std::nullopt;
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(milliseconds)));
}

Finding findThreadTerminalProcess(const ProcessTableReader& table, std::string_view threadId,
                                  std::string_view cwd, const ProcessFacts& facts) {
    if (threadId.empty())
        return {};
    const std::string folder = cwd.empty() ? std::string() : normalFolder(std::string(cwd));
    std::vector<Terminal> resuming;
    std::vector<Terminal> inFolder;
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
                addCandidate(resuming, pid, *terminal, facts.startTime(pid));
            continue;
        }
        if (!folder.empty() && workingFolder(pid, *arguments, facts) == folder)
            addCandidate(inFolder, pid, *terminal, facts.startTime(pid));
    }
    return choose(resuming.empty() ? std::move(inFolder) : std::move(resuming), threadId);
}

ProcessFacts systemFacts() {
    return {[](std::int32_t pid) { return ProcessLookup::getCwd(pid); },
            [](std::int32_t pid) { return ProcessInfo::controllingTerminalPath(pid); },
            [](std::int32_t pid) { return ProcessInfo::startTime(pid); }};
}

std::optional<ProcessIdentity> systemThreadTerminal(const std::string& threadId, const std::string& cwd) {
    const auto found = findThreadTerminalProcess(ProcessTable::reader(), threadId, cwd, systemFacts());
    return found.pid ? ProcessIdentity::current(*found.pid) : std::nullopt;
}

} // namespace vidav::CodexDaemonTerminal
