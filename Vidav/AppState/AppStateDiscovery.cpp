// Found sessions become cards: the merge of one discovery batch into the cards, and the fills it makes on a
// card that already stands for a find.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Discovery/DiscoveryMergeRules.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/Text.h"

#include <csignal>

namespace vidav {
namespace {

/// The applications running now, by bundle identifier. The platform keeps no such index, so a card in its
/// agent's desktop app never takes over a find by folder.
const std::set<std::string>& runningBundleIdentifiers() {
    static const std::set<std::string> none;
    return none;
}

/// Signal 0 reaches the pid.
bool discoveredProcessRuns(std::int32_t pid) {
    return pid >= 1 && ::kill(pid, 0) == 0;
}

/// The text of the last line of `rows` that is (or is not) the user's.
std::optional<std::string> lastDiscoveredLine(const std::vector<ChatMessage>& rows, bool isUser) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->isUser == isUser)
            return row->text;
    return std::nullopt;
}

} // namespace

void AppState::integrateDiscovered(std::vector<DiscoveredSession> batch) {
    std::set<std::string> rootsAtWork;
    for (const DiscoveredSession& find : batch)
        if (find.codexRootThreadId)
            rootsAtWork.insert(*find.codexRootThreadId);

    bool changed = false;
    for (DiscoveredSession& find : batch) {
        const std::string ownId = find.sessionId;
        if (auto censusKey = claudeAgentListDiscoveredKey(find))
            find.sessionId = std::move(*censusKey);
        if (codexArchiveHoldsBack(find, rootsAtWork))
            continue;
        if (find.catalogueParentFor) {
            // A subagent thread from the catalogue is a card of its own only while its parent has none.
            const std::string mode = settings_.string("pluginSessionMode").value_or("merge");
            if (mode != "merge" && mode != "hide")
                continue;
            if (findSessionId(find.sessionId))
                continue;
            CodexMetadataMemo memo;
            if (codexFoldTarget(*find.catalogueParentFor, {}, memo))
                continue;
        }
        if (claudeDiscoveredChildFolds(find) || codexExecDiscoveredChildFolds(find))
            continue;
        if (routeDiscoveredSubsessionIfNeeded(find)) {
            changed = true;
            continue;
        }

        const std::string& id = find.sessionId;
        if (sessions_.contains(id)) {
            const auto owningProcess = services_.processes->recordedProcessIdentity(id);
            changed |= adoptDiscoveredProcess(find, id);
            changed |= fillFromDiscovered(find, id, owningProcess, true);
            changed |= fillCodexParentThread(find, id);
            attachTranscriptTailerIfNeeded(id);
            services_.processes->tryMonitorSession(id);
            refreshProviderTitle(id, ownId, false);
            changed |= fillCodexCatalogueTitle(find.catalogueName, id);
            continue;
        }

        std::optional<std::string> key = DiscoveryMergeRules::codexAppCardKey(sessions_, find);
        // A subagent thread left to be a card runs in its parent's folder, often in its parent's process:
        // the parent's card would take it over and then refuse it as another session's, and the subagent
        // would never show.
        const bool subagentThread = find.parentSessionId && !find.parentSessionId->empty();
        if (!key && !find.cwd.empty() && !subagentThread) {
            for (const auto& [cardKey, card] : sessions_)
                if (DiscoveryMergeRules::mayTakeOver(card, find, runningBundleIdentifiers())) {
                    key = cardKey;
                    break;
                }
        }
        if (!key) {
            createDiscoveredCard(find);
            changed = true;
            continue;
        }

        const auto owningProcess = services_.processes->recordedProcessIdentity(*key);
        const SessionSnapshot& card = sessions_.at(*key);
        // A card that stands for another session of the same agent and folder is not this find's, unless it
        // is a desktop-app card that may take it.
        if (id != *key && card.providerSessionId != id &&
            !(card.isNativeAppMode() && DiscoveryMergeRules::mayFoldDiscoveredIntoNativeAppCard(
                                            card.source, card.providerSessionId, id))) {
            log("AppState",
                std::string("⚠️ discovery identity refused existing=") + *key + " discovered=" + id);
            continue;
        }
        changed |= adoptDiscoveredProcess(find, *key);
        changed |= fillFromDiscovered(find, *key, owningProcess, false);
        changed |= fillCodexParentThread(find, *key);
        attachTranscriptTailerIfNeeded(*key);
        services_.processes->tryMonitorSession(*key);
        refreshProviderTitle(*key, id, false);
        changed |= fillCodexCatalogueTitle(find.catalogueName, *key);
    }

    // Every pass runs, whatever the others answered.
    const bool codexModesChanged = applyCodexSubsessionModeToKnownSessions();
    const bool rowsChanged = reconcileSeparatedCodexSubagentRows();
    const bool cursorModesChanged = applyCursorSubsessionModeToKnownSessions();
    if (changed || codexModesChanged || rowsChanged || cursorModesChanged) {
        if (!activeSessionId_ && !sessions_.empty())
            setActiveSessionId(sessions_.begin()->first);
        scheduleSave();
    }
    refreshDerivedState(clock_());
}

void AppState::createDiscoveredCard(const DiscoveredSession& find) {
    SessionSnapshot card(find.modifiedAt, clock_);
    card.lastActivity = find.modifiedAt;
    card.enteredBucketAt = find.modifiedAt;
    // An empty folder is no folder: it would match no process and no other card.
    if (!find.cwd.empty())
        card.cwd = find.cwd;
    card.model = find.model;
    card.ttyPath = find.tty;
    card.recentMessages = find.recentMessages;
    card.source = find.source;
    card.cliPid = find.pid;
    // A process that is gone keeps its pid for the sweep, without a start time to vouch for it.
    if (find.pid && discoveredProcessRuns(*find.pid))
        card.cliStartTime = ProcessInfo::startTime(*find.pid);
    CodexProcessGuesses::stampCodexAppBundleFromOwningProcess(card);
    CodexProcessGuesses::applyInheritedEnvironment(card, find.pid, find.inheritedEnvironment);
    if (find.source == "claude" && find.inheritedEnvironment && card.cliStartTime) {
        // A session found without hooks: its terminal, the tmux pane among it, is the one its live process
        // inherited, so a jump reaches it as it would a hooked session's.
        card.inheritedEnvironment = *find.inheritedEnvironment;
        card.inheritedEnvironmentIsProcessGuess = true;
        card.fillTerminalFields(card.inheritedEnvironment);
    }
    if (find.source == "codex" || find.source == "claude")
        card.providerSessionId = find.sessionId;
    card.codexParentThreadId = DiscoveryMergeRules::codexParentThread(find);
    card.lastUserPrompt = lastDiscoveredLine(find.recentMessages, true);
    card.lastAssistantMessage = lastDiscoveredLine(find.recentMessages, false);
    card.transcriptPath = find.transcriptPath;
    card.entrypoint = find.entrypoint;
    if (CodexTerminalRule::isLocalCodexTerminalCard(card, find.sessionId)) {
        card.cliPid.reset();
        card.cliStartTime.reset();
    }
    const std::string& id = find.sessionId;
    updateSessions([&](SessionMap& sessions) { sessions.insert_or_assign(id, std::move(card)); });

    stampReturningEvidence(id, std::nullopt);
    refreshProviderTitle(id, id, true);
    fillCodexCatalogueTitle(find.catalogueName, id);
    services_.processes->tryMonitorSession(id);
    if (find.seedsTurnInProgress)
        applyTurnStart(id, true);
    attachTranscriptTailerIfNeeded(id);
}

bool AppState::adoptDiscoveredProcess(const DiscoveredSession& find, const std::string& key) {
    if (!find.pid || *find.pid < 1)
        return false;
    if (const auto own = services_.processes->resolvedSessionProcessIdentity(key); own && own->isLive())
        return false;
    if (!discoveredProcessRuns(*find.pid))
        return false;
    const ProcessIdentity candidate{*find.pid, ProcessInfo::startTime(*find.pid)};
    const bool isCodexApp = services_.processes->discoveredIsCodexApp(candidate.pid, key);
    const auto card = sessions_.find(key);
    const bool allowed = card != sessions_.end()
                             ? DiscoveryMergeRules::mayAdoptDiscoveredProcess(card->second, key, isCodexApp)
                             : DiscoveryMergeRules::mayAdoptDiscoveredProcess(
                                   SessionSnapshot(clock_(), clock_), key, isCodexApp);
    if (!allowed)
        return false;
    services_.processes->setSessionProcessIdentity(candidate, key);
    return true;
}

bool AppState::fillFromDiscovered(const DiscoveredSession& find, const std::string& key,
                                  const std::optional<ProcessIdentity>& owningProcess, bool withEntrypoint) {
    // Each is called, whatever the one before answered.
    bool changed = stampCodexAppBundleFromOwningProcess(key, owningProcess);
    changed |= applyInheritedEnvironment(key, owningProcess, find.pid, find.inheritedEnvironment);
    changed |= backfillSessionMessages(key, find);

    const auto stored = sessions_.find(key);
    const SessionSnapshot* card = stored == sessions_.end() ? nullptr : &stored->second;
    const bool fillsModel = (!card || !card->model) && find.model && !find.model->empty();
    // The find's folder wins over the card's.
    const bool fillsFolder = !find.cwd.empty() && (!card || card->cwd != find.cwd);
    const bool fillsTranscript =
        find.transcriptPath && (!card || card->transcriptPath != find.transcriptPath);
    const bool fillsEntrypoint = withEntrypoint && find.entrypoint && (!card || !card->entrypoint);
    if (!fillsModel && !fillsFolder && !fillsTranscript && !fillsEntrypoint)
        return changed;
    if (card)
        updateSessions([&](SessionMap& sessions) {
            SessionSnapshot& filled = sessions.at(key);
            if (fillsModel)
                filled.model = find.model;
            if (fillsFolder)
                filled.cwd = find.cwd;
            if (fillsTranscript)
                filled.transcriptPath = find.transcriptPath;
            if (fillsEntrypoint)
                filled.entrypoint = find.entrypoint;
        });
    return true;
}

bool AppState::backfillSessionMessages(const std::string& sessionId, const DiscoveredSession& find) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || find.recentMessages.empty())
        return false;
    auto merged =
        DiscoveryMergeRules::reconcileRecentMessages(card->second.recentMessages, find.recentMessages);
    if (!merged)
        return false;
    const auto lastUser = lastDiscoveredLine(find.recentMessages, true);
    const auto lastReply = lastDiscoveredLine(find.recentMessages, false);
    updateSessions([&](SessionMap& sessions) {
        SessionSnapshot& filled = sessions.at(sessionId);
        filled.recentMessages = std::move(*merged);
        if (lastUser)
            filled.lastUserPrompt = lastUser;
        if (lastReply)
            filled.lastAssistantMessage = lastReply;
    });
    return true;
}

void AppState::carryUserMarks(const SessionSnapshot& old, const std::string& to) {
    const auto found = sessions_.find(to);
    if (found == sessions_.end())
        return;
    // Read once: each mark is judged by the card as it was before any of them was applied.
    const bool parked = found->second.parked;
    const bool archived = found->second.archived;
    const bool resting = found->second.manualRestPhase.has_value();
    const bool done = found->second.manuallyDone;
    if (old.parked && !parked)
        promptInput(StatusInput::sessionParked(), to);
    if (old.archived && !archived) {
        promptInput(StatusInput::sessionArchived(), to);
        const auto now = sessions_.find(to);
        if (old.archivedAt && now != sessions_.end() && now->second.archived)
            updateSessions([&](SessionMap& sessions) { sessions.at(to).archivedAt = old.archivedAt; });
    }
    if (old.manualRestPhase && !resting)
        promptInput(StatusInput::restMoved(*old.manualRestPhase), to);
    if (old.manuallyDone && !done && sessions_.contains(to))
        updateSessions([&](SessionMap& sessions) { sessions.at(to).manuallyDone = true; });
}

bool AppState::fillCodexParentThread(const DiscoveredSession& find, const std::string& sessionId) {
    const auto parent = DiscoveryMergeRules::codexParentThread(find);
    const auto card = sessions_.find(sessionId);
    if (!parent || card == sessions_.end() || card->second.source != "codex" ||
        card->second.codexParentThreadId || card->second.providerSessionId == parent)
        return false;
    updateSessions([&](SessionMap& sessions) { sessions.at(sessionId).codexParentThreadId = parent; });
    return true;
}

bool AppState::fillCodexCatalogueTitle(const std::optional<std::string>& title,
                                       const std::string& sessionId) {
    const auto text = title ? trimmedNonEmpty(*title) : std::nullopt;
    const auto card = sessions_.find(sessionId);
    if (!text || card == sessions_.end() || card->second.source != "codex" || card->second.sessionTitle)
        return false;
    updateSessions([&](SessionMap& sessions) {
        SessionSnapshot& titled = sessions.at(sessionId);
        titled.sessionTitle = text;
        titled.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
    });
    return true;
}

} // namespace vidav
