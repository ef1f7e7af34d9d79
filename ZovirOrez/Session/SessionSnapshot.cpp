#include "ZovirOrez/Session/SessionSnapshot.h"

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {
namespace {

/// Drops the oldest lines until at most `maxCount` remain.
void trimToNewest(std::vector<ChatMessage>& messages, int maxCount) {
    const auto keep = static_cast<std::size_t>(std::max(maxCount, 0));
    if (messages.size() > keep)
        messages.erase(messages.begin(),
                       messages.begin() + static_cast<std::ptrdiff_t>(messages.size() - keep));
}

std::string prefixed(std::string_view prefix, std::string_view id) {
    std::string text(prefix);
    text += id;
    return text;
}

} // namespace

SessionSnapshot::SessionSnapshot(std::optional<TimePoint> givenStartTime, const VidavClock& clock) {
    // One read per stamped field, in this order, so a stepping clock sees exactly which fields were stamped.
    startTime = givenStartTime ? *givenStartTime : clock();
    enteredBucketAt = clock();
    lastActivity = clock();
}

SessionSnapshot::SessionSnapshot(const SessionSnapshot&) = default;
SessionSnapshot::SessionSnapshot(SessionSnapshot&&) noexcept = default;
SessionSnapshot& SessionSnapshot::operator=(const SessionSnapshot&) = default;
SessionSnapshot& SessionSnapshot::operator=(SessionSnapshot&&) noexcept = default;
SessionSnapshot::~SessionSnapshot() = default;
bool SessionSnapshot::operator==(const SessionSnapshot&) const = default;

void SessionSnapshot::stampBirth(const VidavClock& clock) {
    startTime = clock();
    enteredBucketAt = clock();
    lastActivity = clock();
}

void SessionSnapshot::recordTool(std::string tool, std::optional<std::string> description, bool success,
                                 std::optional<std::string> agentType, int maxHistory,
                                 const VidavClock& clock) {
    ++totalToolCallCount;
    const bool wasFull = static_cast<std::int64_t>(toolHistory.size()) >= maxHistory;
    toolHistory.emplace_back(std::move(tool), std::move(description), clock(), success, std::move(agentType));
    if (wasFull)
        toolHistory.erase(toolHistory.begin());
}

void SessionSnapshot::addRecentMessage(ChatMessage message, int maxCount) {
    recentMessages.push_back(std::move(message));
    trimToNewest(recentMessages, maxCount);
}

void SessionSnapshot::insertRecentMessage(ChatMessage message, int index, int maxCount) {
    const auto position =
        std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(recentMessages.size()));
    recentMessages.insert(recentMessages.begin() + position, std::move(message));
    trimToNewest(recentMessages, maxCount);
}

bool SessionSnapshot::isRemote() const {
    return remoteHostId && trimmedNonEmpty(*remoteHostId);
}

bool SessionSnapshot::isNativeAppMode() const {
    if (!termBundleId)
        return false;
    const auto appSource = AgentSources::lookup(AgentSources::appBundleSources, *termBundleId);
    return appSource && *appSource == source;
}

bool SessionSnapshot::holdsBackgroundWork() const {
    return std::any_of(backgroundTasks.begin(), backgroundTasks.end(),
                       [](const BackgroundTask& task) { return !task.isMonitor; });
}

int SessionSnapshot::activeSubagentCount() const {
    return static_cast<int>(std::count_if(subagents.begin(), subagents.end(), [](const auto& entry) {
        const AgentActivity activity = entry.second.status;
        return activity == AgentActivity::working || activity == AgentActivity::workingBackground ||
               activity == AgentActivity::needsInput;
    }));
}

bool SessionSnapshot::claudeAgentListSuppressesStateWord() const {
    return claudeAgentListOnly && (claudeAgentListActivity == ClaudeAgentList::Activity::waiting ||
                                   claudeAgentListActivity == ClaudeAgentList::Activity::unknown);
}

bool SessionSnapshot::retainsMissingClaudeAgentListSession() const {
    if (archived || parked || manuallyDone)
        return true;
    if (holdsUnseenFailure() || !openPrompts.empty())
        return true;
    if (claudeAgentListOnly)
        return false;
    if (needsYouDismissLatch)
        return true;
    return status == AgentActivity::needsInput;
}

void SessionSnapshot::setStatus(AgentActivity activity, TimePoint at) {
    if (bucket(activity) != bucket(status))
        enteredBucketAt = at;
    status = activity;
    if (activity != AgentActivity::needsInput)
        openPrompts.clear();
}

void SessionSnapshot::openPrompt(OpenPrompt prompt, TimePoint at) {
    const bool alreadyOpen = std::any_of(openPrompts.begin(), openPrompts.end(),
                                         [&](const OpenPrompt& open) { return open.id == prompt.id; });
    if (!alreadyOpen)
        openPrompts.push_back(std::move(prompt));
    setStatus(AgentActivity::needsInput, at);
}

std::optional<PromptKind> SessionSnapshot::displayedPromptKind() const {
    if (openPrompts.empty())
        return std::nullopt;
    const bool anyPermission =
        std::any_of(openPrompts.begin(), openPrompts.end(),
                    [](const OpenPrompt& prompt) { return prompt.kind == PromptKind::permission; });
    return anyPermission ? PromptKind::permission : PromptKind::question;
}

bool SessionSnapshot::isWaitingOnPermission() const {
    return status == AgentActivity::needsInput && displayedPromptKind() == PromptKind::permission;
}

bool SessionSnapshot::isWaitingOnQuestion() const {
    return status == AgentActivity::needsInput && displayedPromptKind() == PromptKind::question;
}

int SessionSnapshot::stoppedSubagentCount() const {
    return static_cast<int>(std::count_if(reapedSubagentDeaths.begin(), reapedSubagentDeaths.end(),
                                          [](const auto& entry) { return !entry.second.isAbsorbed(); }));
}

std::string SessionSnapshot::legacyPromptId(PromptKind kind, std::string_view sessionId) {
    std::string id = "legacy:";
    id += rawValue(kind);
    id += ':';
    id += sessionId;
    return id;
}

std::string SessionSnapshot::notificationPromptId(std::string_view sessionId) {
    return prefixed("notification:", sessionId);
}

std::string SessionSnapshot::elicitationPromptId(std::string_view sessionId) {
    return prefixed("elicitation:", sessionId);
}

std::string SessionSnapshot::witnessPromptId(std::string_view sessionId) {
    return prefixed("witness:", sessionId);
}

std::string SessionSnapshot::childTaskPromptId(std::string_view childSessionId) {
    return prefixed("child-task:", childSessionId);
}

void SessionSnapshot::fillTerminalFields(const std::map<std::string, std::string>& environment) {
    const auto fill = [&environment](std::optional<std::string>& field, const std::string& key) {
        if (field)
            return;
        const auto found = environment.find(key);
        if (found != environment.end() && !found->second.empty())
            field = found->second;
    };
    fill(termApp, "TERM_PROGRAM");
    fill(termBundleId, "__CFBundleIdentifier");
    if (!itermSessionId) {
        const auto found = environment.find("ITERM_SESSION_ID");
        if (found != environment.end() && !found->second.empty()) {
            const auto colon = found->second.find(':');
            itermSessionId = colon == std::string::npos ? found->second : found->second.substr(colon + 1);
        }
    }
    fill(kittyWindowId, "KITTY_WINDOW_ID");
    fill(tmuxEnv, "TMUX");
    fill(tmuxPane, "TMUX_PANE");
    fill(cmuxSurfaceId, "CMUX_SURFACE_ID");
    fill(cmuxWorkspaceId, "CMUX_WORKSPACE_ID");
    fill(zellijPaneId, "ZELLIJ_PANE_ID");
    fill(zellijSessionName, "ZELLIJ_SESSION_NAME");
    fill(weztermPaneId, "WEZTERM_PANE");
    fill(supersetWorkspaceId, "SUPERSET_WORKSPACE_ID");
    fill(supersetPaneId,
         environment.contains("SUPERSET_PANE_ID") ? "SUPERSET_PANE_ID" : "SUPERSET_TERMINAL_ID");
}

void SessionSnapshot::forgetTerminalIdentity() {
    capturedEnvironment.clear();
    for (auto* field : {&ttyPath, &termApp, &termBundleId, &itermSessionId, &kittyWindowId, &tmuxPane,
                        &tmuxClientTty, &tmuxEnv, &cmuxSurfaceId, &cmuxWorkspaceId, &zellijPaneId,
                        &zellijSessionName, &weztermPaneId, &supersetWorkspaceId, &supersetPaneId})
        field->reset();
    codexAppBundleIsProcessGuess = false;
}

} // namespace vidav
