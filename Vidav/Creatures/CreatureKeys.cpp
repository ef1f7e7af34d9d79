#include "Vidav/Creatures/CreatureKeys.h"

#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/Session/ProjectFolders.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Support/LRUCache.h"
#include "ZovirOrez/Support/Text.h"

#include <string_view>

namespace vidav {

namespace {

constexpr std::size_t projectPathMemoCapacity = 256;
constexpr std::string_view worktreesMark = "/.claude/worktrees/";

/// Views compute the keys on every redraw of a mascot; the memo makes that one normalisation per distinct
/// text. It is emptied whole when full, so its least-recently-used order never evicts.
LRUCache<std::string, std::optional<std::string>>& projectPathMemo() {
    static LRUCache<std::string, std::optional<std::string>> memo(projectPathMemoCapacity + 1);
    return memo;
}

std::optional<std::string> normalizeProjectPath(std::string_view input) {
    const std::string clean = trimmed(input);
    if (clean.empty())
        return std::nullopt;
    std::string path = PanelGrouping::canonicalFolderPath(clean);
    // All worktrees an agent makes inside a repository share the repository's key.
    if (const auto mark = path.find(worktreesMark);
        mark != std::string::npos && mark + worktreesMark.size() < path.size())
        path.resize(mark);
    if (!path.starts_with('/') || ProjectFolders::isUnhelpfulHookCwd(path))
        return std::nullopt;
    return path;
}

} // namespace

namespace CreatureKeys {

std::optional<std::string> normalizedProjectPath(const std::optional<std::string>& input) {
    if (!input || input->empty())
        return std::nullopt;
    auto& memo = projectPathMemo();
    if (auto known = memo.get(*input))
        return *known;
    auto answer = normalizeProjectPath(*input);
    if (memo.size() >= projectPathMemoCapacity)
        memo.clear();
    memo.put(*input, answer);
    return answer;
}

std::size_t projectPathMemoSize() {
    return projectPathMemo().size();
}

void clearProjectPathMemo() {
    projectPathMemo().clear();
}

} // namespace CreatureKeys

std::optional<std::string> creatureProjectKey(const SessionSnapshot& session) {
    if (auto key = CreatureKeys::normalizedProjectPath(session.cwd))
        return key;
    for (const std::string& folder : session.virareFolderPaths)
        if (auto key = CreatureKeys::normalizedProjectPath(folder))
            return key;
    return std::nullopt;
}

std::optional<std::string> creaturePaneKey(const SessionSnapshot& session) {
    if (TerminalActivator::isClaudeDesktopHostedCard(session))
        return std::nullopt;
    const auto pane = session.capturedEnvironment.find("HERDR_PANE_ID");
    if (pane == session.capturedEnvironment.end() || pane->second.empty())
        return std::nullopt;
    return pane->second;
}

} // namespace vidav
