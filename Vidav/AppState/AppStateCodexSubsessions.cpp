// Codex subagent threads as "pluginSessionMode" shows them: folded into rows of their parent's card
// ("merge"), withdrawn ("hide") or cards of their own ("separate"). Every pass runs on the main thread over a
// copy of the cards taken at its start, reads the rollouts and Codex's state database synchronously, carries
// a card's held asks to its parent before withdrawing it and leaves a card whose asks cannot go.
#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/ParentTerminalFacts.h"

#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Codex/CodexSubagentLookup.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace vidav {
namespace {

constexpr std::string_view codexAgentToolName = "Agent";

bool codexStatusRests(AgentActivity status) {
    return status == AgentActivity::finishedFlare || status == AgentActivity::idle;
}

bool codexStatusBusy(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground ||
           status == AgentActivity::needsInput;
}

/// A card the Codex passes judge: a Codex card the user has not put away.
bool isFoldableCodexCard(const SessionSnapshot& card) {
    return card.source == "codex" && !card.archived && !card.manuallyDone;
}

/// The rollout's size now; 0 when it cannot be read, so a file that comes back is read again.
std::uint64_t rolloutSize(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> lastSeparatedLine(const std::vector<ChatMessage>& rows, bool isUser) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->isUser == isUser)
            return row->text;
    return std::nullopt;
}

} // namespace

std::string AppState::pluginSessionMode() const {
    return settings_.string("pluginSessionMode").value_or("merge");
}

std::optional<std::string> AppState::codexFoldTarget(const std::string& parentThreadId,
                                                     const std::set<std::string>& withdrawing,
                                                     CodexMetadataMemo& memo) {
    std::string current = parentThreadId;
    std::set<std::string> visited;
    for (int hops = 0;;) {
        if (!visited.insert(current).second)
            return std::nullopt;
        const auto key = findSessionId(current);
        if (key && !withdrawing.contains(*key))
            return key;
        std::optional<CodexSubagentMetadata> metadata;
        if (const auto known = memo.find(current); known != memo.end()) {
            metadata = known->second;
        } else {
            std::optional<std::string> rollout;
            if (key)
                if (const auto card = sessions_.find(*key); card != sessions_.end())
                    rollout = card->second.transcriptPath;
            metadata = CodexSubagentLookup::metadata(current, rollout, std::nullopt);
            memo.emplace(current, metadata);
        }
        if (!metadata || metadata->parentThreadId == current)
            return std::nullopt;
        current = metadata->parentThreadId;
        if (++hops >= codexFoldTargetMaxHops)
            return std::nullopt;
    }
}

bool AppState::applyCodexSubsessionModeToKnownSessions() {
    const std::string mode = pluginSessionMode();
    const bool merge = mode == "merge";
    if (!merge && mode != "hide")
        return false;
    const std::vector<std::pair<std::string, SessionSnapshot>> entries(sessions_.begin(), sessions_.end());
    bool changed = merge && syncCodexSubagentsFromParentRollouts();
    const TimePoint now = clock_();

    // Who spawned each card's thread: its rollout decides when it names a helper or an internal thread,
    // the state database otherwise.
    CodexMetadataMemo memo;
    std::map<std::string, CodexSubagentMetadata> subagentCards;
    std::vector<std::string> internalCards;
    for (const auto& [key, card] : entries) {
        if (!isFoldableCodexCard(card))
            continue;
        const std::string thread = card.providerSessionId.value_or(key);
        std::optional<CodexSubagentMetadata> metadata;
        bool decided = false;
        if (card.transcriptPath)
            if (const auto meta = CodexRolloutReaders::meta(*card.transcriptPath)) {
                if (const CodexSubagentMetadata* helper = meta->kind.helper()) {
                    metadata = *helper;
                    decided = true;
                } else if (meta->kind.isInternal()) {
                    internalCards.push_back(key);
                    memo.insert_or_assign(thread, std::nullopt);
                    continue;
                }
            }
        if (!decided)
            metadata = CodexSubagentLookup::fromStateDatabase(thread, std::nullopt);
        memo.insert_or_assign(thread, metadata);
        if (metadata && metadata->parentThreadId != thread)
            subagentCards.emplace(key, *metadata);
    }

    for (const std::string& key : internalCards) {
        if (!sessions_.contains(key) || holdsHeldAsks(key))
            continue;
        acknowledgeFailureBeforeHiding(key);
        removeSession(key, StatusRemovalReason::cardWithdrawn);
        changed = true;
    }

    // A parent folded in this same pass is no target: its own child climbs past it to the grandparent.
    std::set<std::string> withdrawing;
    if (merge)
        for (const auto& [key, metadata] : subagentCards)
            if (!showsCodexAppAsk(key) && codexFoldTarget(metadata.parentThreadId, {}, memo))
                withdrawing.insert(key);

    for (const auto& [key, child] : entries) {
        const auto subagent = subagentCards.find(key);
        if (!isFoldableCodexCard(child) || subagent == subagentCards.end())
            continue;
        const CodexSubagentMetadata& metadata = subagent->second;
        if (!merge) {
            if (!sessions_.contains(key) || showsCodexAppAsk(key))
                continue;
            if (holdsHeldAsks(key) &&
                !carryHeldAsksBeforeWithdrawal(key, codexFoldTarget(metadata.parentThreadId, {}, memo),
                                               std::nullopt))
                continue;
            acknowledgeFailureBeforeHiding(key);
            removeSession(key, StatusRemovalReason::cardWithdrawn);
            changed = true;
            continue;
        }
        changed |= foldCodexSubagentCard(key, child, metadata, withdrawing, memo, now);
    }
    return changed;
}

bool AppState::foldCodexSubagentCard(const std::string& key, const SessionSnapshot& child,
                                     const CodexSubagentMetadata& metadata,
                                     const std::set<std::string>& withdrawing, CodexMetadataMemo& memo,
                                     TimePoint now) {
    const std::string thread = child.providerSessionId.value_or(key);
    const auto target = codexFoldTarget(metadata.parentThreadId, withdrawing, memo);
    if (!target || *target == key)
        return false;
    const std::string parentKey = *target;
    const auto stored = sessions_.find(parentKey);
    if (stored == sessions_.end())
        return false;
    // The parent as it was before this fold: liveness, focus and promotion are judged against it.
    const SessionSnapshot parent = stored->second;
    if (parent.providerSessionId == thread)
        return false;
    const bool parentHidden = parent.archived || parent.manuallyDone;
    bool changed = false;

    if (const auto own = sessions_.find(key); own != sessions_.end()) {
        if (showsCodexAppAsk(key) || !carryHeldAsksBeforeWithdrawal(key, parentKey, std::nullopt))
            return false;
        if (parentHidden)
            acknowledgeFailureBeforeHiding(key);
        else
            transferUnseenFailure(key, parentKey);
        const std::map<std::string, SubagentState> heldRows = sessions_.at(key).subagents;
        removeSession(key, StatusRemovalReason::cardWithdrawn);
        handUpHeldRows(heldRows, parentKey, parent, now);
        changed = true;
    }

    if (const auto spawn = CodexStateDatabase::threadSpawnStatus(thread);
        spawn && lowercased(*spawn) == "closed") {
        const auto live = sessions_.find(parentKey);
        if (live != sessions_.end() && live->second.subagents.contains(thread)) {
            updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.erase(thread); });
            changed = true;
        }
        return changed;
    }

    const std::string name =
        metadata.agentType.value_or(metadata.agentNickname.value_or(std::string(codexAgentToolName)));
    const bool isNew = !parent.subagents.contains(thread);
    const auto live = sessions_.find(parentKey);
    if (live == sessions_.end())
        return changed;
    const auto existing = live->second.subagents.find(thread);
    SubagentState row =
        existing != live->second.subagents.end() ? existing->second : SubagentState(thread, name, clock_);
    const bool helperLive = CodexHelperActivity::isLive(child.lastActivity, parent, now);
    if (helperLive) {
        row.status = codexStatusBusy(child.status) ? child.status : AgentActivity::working;
        row.currentTool = child.currentTool;
    } else {
        row.status = AgentActivity::idle;
        row.currentTool.reset();
    }
    row.toolDescription = child.toolDescription ? child.toolDescription : metadata.agentNickname;
    if (child.lastActivity > row.lastEventAt) {
        row.lastActivity = child.lastActivity;
        row.lastEventAt = child.lastActivity;
    }
    updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.insert_or_assign(thread, row); });
    if (parentHidden)
        return true;

    bool promote = isNew;
    if (helperLive && sessions_.at(parentKey).status != AgentActivity::needsInput) {
        promote = codexStatusRests(parent.status) || isNew;
        // The turn activity first: it may settle the tool line, which then names the helper.
        applyTurnActivity(parentKey);
        updateSessions([&](SessionMap& cards) {
            SessionSnapshot& folded = cards.at(parentKey);
            folded.currentTool = std::string(codexAgentToolName);
            folded.toolDescription = metadata.agentNickname.value_or(name);
        });
    }
    if (child.lastActivity > parent.lastActivity) {
        updateSessions([&](SessionMap& cards) { cards.at(parentKey).lastActivity = child.lastActivity; });
        if (helperLive)
            setActiveSessionId(parentKey);
    } else if (promote && helperLive) {
        setActiveSessionId(parentKey);
    }
    return true;
}

void AppState::withdrawStandaloneCodexSubagentCard(const HookEvent& event, const std::string& parentKey) {
    const std::string mode = pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return;
    const JSONValue* source = event.rawJSON.is_object() ? jsonMember(event.rawJSON, "_source") : nullptr;
    if (!source || !source->is_string() ||
        SessionSnapshot::normalizedSupportedSource(source->get_ref<const std::string&>()) != "codex")
        return;
    if (!event.agentId || event.agentId->empty() || *event.agentId == parentKey)
        return;
    const auto key = findSessionId(*event.agentId);
    if (!key || *key == parentKey || !sessions_.contains(*key))
        return;
    const SessionSnapshot& card = sessions_.at(*key);
    const std::string thread = card.providerSessionId.value_or(*event.agentId);
    std::optional<std::string> rollout = card.transcriptPath;
    // A remote event's path names a file on its own host, never one here.
    if (!rollout && !jsonMember(event.rawJSON, "_remote_host_id"))
        if (const JSONValue* path = jsonMember(event.rawJSON, "transcript_path"); path && path->is_string())
            rollout = path->get<std::string>();
    const auto metadata = CodexSubagentLookup::metadata(thread, rollout, std::nullopt);
    if (!metadata || findSessionId(metadata->parentThreadId) != parentKey)
        return;
    if (showsCodexAppAsk(*key) || !carryHeldAsksBeforeWithdrawal(*key, parentKey, std::nullopt))
        return;
    // In "hide" too the failure goes to the parent: the child's own event proved it folded there.
    transferUnseenFailure(*key, parentKey);
    removeSession(*key, StatusRemovalReason::cardWithdrawn);
}

bool AppState::reconcileSeparatedCodexSubagentRows() {
    if (pluginSessionMode() != "separate")
        return false;
    std::vector<std::pair<std::string, std::vector<std::string>>> parents;
    for (const auto& [key, card] : sessions_) {
        if (card.source != "codex" || card.subagents.empty())
            continue;
        std::vector<std::string> rows;
        for (const auto& [rowKey, row] : card.subagents)
            rows.push_back(rowKey);
        parents.emplace_back(key, std::move(rows));
    }
    std::set<std::string> touched;
    for (const auto& [parentKey, rows] : parents)
        for (const std::string& rowKey : rows) {
            const auto owner = findSessionId(rowKey);
            if (!owner || *owner == parentKey)
                continue;
            const auto parent = sessions_.find(parentKey);
            if (parent == sessions_.end() || !parent->second.subagents.contains(rowKey))
                continue;
            updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.erase(rowKey); });
            touched.insert(parentKey);
        }
    for (const std::string& parentKey : touched)
        if (const auto parent = sessions_.find(parentKey);
            parent != sessions_.end() && parent->second.subagents.empty())
            clearSubagentProjection(parentKey);
    return !touched.empty();
}

bool AppState::syncCodexSubagentsFromParentRollouts() {
    std::vector<std::pair<std::string, std::string>> parents;
    for (const auto& [key, card] : sessions_)
        if (card.source == "codex" && !card.subagents.empty() && card.transcriptPath)
            parents.emplace_back(key, *card.transcriptPath);

    bool changed = false;
    for (const auto& [key, rollout] : parents) {
        const std::uint64_t size = rolloutSize(rollout);
        std::map<std::string, CodexHelperActivity> latest;
        if (const auto read = codexSubagentRecordsRead_.find(key);
            read != codexSubagentRecordsRead_.end() && read->second.size == size) {
            latest = read->second.latest;
        } else {
            // The window may begin inside a character: it is decoded as every tail reader decodes one, so
            // the cut costs the first (partial) line only, not the whole read.
            const auto text = TranscriptReads::readTranscriptTail(rollout, codexSubagentTailBytes);
            if (!text)
                continue;
            for (CodexHelperActivity& activity : CodexHelperActivity::activities(*text))
                latest.insert_or_assign(activity.threadId, std::move(activity));
            setCodexSubagentRecordsRead(key, CodexSubagentRecordsRead{size, latest});
        }
        if (latest.empty())
            continue;
        const auto stored = sessions_.find(key);
        if (stored == sessions_.end())
            continue;
        SessionSnapshot card = stored->second;
        bool cardChanged = false;
        for (const auto& [thread, activity] : latest) {
            const auto found = card.subagents.find(thread);
            if (found == card.subagents.end())
                continue;
            SubagentState& row = found->second;
            if (activity.kind == "completed") {
                if (row.status != AgentActivity::idle || row.currentTool) {
                    row.status = AgentActivity::idle;
                    row.currentTool.reset();
                    cardChanged = true;
                }
            } else if (activity.kind == "started" || activity.kind == "interacted") {
                if (codexStatusRests(row.status)) {
                    row.status = AgentActivity::working;
                    cardChanged = true;
                }
            } else {
                continue;
            }
            if (activity.at > row.lastEventAt) {
                row.lastActivity = activity.at;
                row.lastEventAt = activity.at;
                cardChanged = true;
            }
        }
        if (!cardChanged)
            continue;
        updateSessions([&](SessionMap& cards) { cards.insert_or_assign(key, std::move(card)); });
        changed = true;
    }
    return changed;
}

void AppState::handUpHeldRows(const std::map<std::string, SubagentState>& rows, const std::string& parentKey,
                              const SessionSnapshot& parent, TimePoint now) {
    for (const auto& [rowKey, held] : rows) {
        const auto stored = sessions_.find(parentKey);
        if (stored == sessions_.end())
            return;
        if (stored->second.subagents.contains(rowKey))
            continue;
        SubagentState row = held;
        const bool stale = parent.archived || parent.manuallyDone ||
                           now - row.lastEventAt > CodexHelperActivity::liveness ||
                           (codexStatusRests(parent.status) && row.lastEventAt <= parent.enteredBucketAt);
        if (stale) {
            row.status = AgentActivity::idle;
            row.currentTool.reset();
        }
        updateSessions(
            [&](SessionMap& cards) { cards.at(parentKey).subagents.insert_or_assign(rowKey, row); });
    }
}

bool AppState::separateMergedCodexSubagents() {
    const std::vector<std::pair<std::string, SessionSnapshot>> entries(sessions_.begin(), sessions_.end());
    const auto& headlessChildren = claudeCensusHeadlessParents();
    bool changed = false;
    for (const auto& [parentKey, parent] : entries) {
        if (parent.source != "codex" || parent.subagents.empty())
            continue;
        for (const auto& [rowKey, row] : parent.subagents) {
            if (headlessChildren.contains(rowKey))
                continue;
            const std::string childKey = findSessionId(rowKey).value_or(rowKey);
            if (childKey == parentKey)
                continue;
            const auto existing = sessions_.find(childKey);
            SessionSnapshot card =
                existing != sessions_.end() ? existing->second : SessionSnapshot(row.startTime, clock_);
            card.source = "codex";
            card.providerSessionId = rowKey;
            if (!card.codexParentThreadId)
                card.codexParentThreadId =
                    parent.codexParentThreadId ? parent.codexParentThreadId : parent.providerSessionId;
            fillTerminalFactsFromParent(card, parent);
            card.codexTerminalHook = card.codexTerminalHook || parent.codexTerminalHook;
            // A local terminal's Codex is tracked by its hooks, never by a process id.
            if (!CodexTerminalRule::isLocalCodexTerminalCard(card, childKey) && !card.cliPid) {
                card.cliPid = parent.cliPid;
                card.cliStartTime = parent.cliStartTime;
            }
            card.setStatus(row.status, clock_());
            card.currentTool = row.currentTool;
            card.toolDescription = row.toolDescription ? row.toolDescription : std::optional(row.agentType);
            card.lastActivity = row.lastActivity;
            const auto metadata = CodexSubagentLookup::metadata(rowKey, card.transcriptPath, std::nullopt);
            if (!card.sessionTitle) {
                if (metadata && metadata->agentNickname)
                    card.sessionTitle = metadata->agentNickname;
                else
                    card.sessionTitle = row.toolDescription ? *row.toolDescription : row.agentType;
            }
            if (!card.transcriptPath)
                card.transcriptPath =
                    CodexStateDatabase::transcriptPath(rowKey, parent.cwd, parent.cliStartTime, clock_());
            if (card.transcriptPath) {
                TranscriptRows read = CodexRolloutRows::readRecent(*card.transcriptPath);
                if (!card.model)
                    card.model = read.model;
                if (!read.rows.empty()) {
                    card.lastUserPrompt = lastSeparatedLine(read.rows, true);
                    card.lastAssistantMessage = lastSeparatedLine(read.rows, false);
                    card.recentMessages = std::move(read.rows);
                }
            }
            updateSessions([&](SessionMap& cards) { cards.insert_or_assign(childKey, std::move(card)); });
            refreshProviderTitle(childKey, rowKey, true);
            attachTranscriptTailerIfNeeded(childKey);
            services_.processes->tryMonitorSession(childKey);
            if (sessions_.contains(parentKey))
                updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.erase(rowKey); });
            if (codexStatusBusy(row.status))
                setActiveSessionId(childKey);
            changed = true;
        }
        if (const auto stored = sessions_.find(parentKey);
            stored != sessions_.end() && stored->second.subagents.empty())
            clearSubagentProjection(parentKey);
    }
    return changed;
}

bool AppState::hideMergedCodexSubagents() {
    std::vector<std::string> parents;
    for (const auto& [key, card] : sessions_)
        if (card.source == "codex" && !card.subagents.empty())
            parents.push_back(key);
    for (const std::string& key : parents) {
        updateSessions([&](SessionMap& cards) { cards.at(key).subagents.clear(); });
        clearSubagentProjection(key);
    }
    return !parents.empty();
}

bool AppState::routeDiscoveredSubsessionIfNeeded(const DiscoveredSession& find) {
    if (find.source != "codex" || !find.parentSessionId || find.parentSessionId->empty())
        return false;
    const std::string mode = pluginSessionMode();
    const std::string& child = find.sessionId;
    CodexMetadataMemo memo;
    if (mode == "hide") {
        if (sessions_.contains(child) && !showsCodexAppAsk(child)) {
            if (holdsHeldAsks(child) &&
                !carryHeldAsksBeforeWithdrawal(child, codexFoldTarget(*find.parentSessionId, {}, memo),
                                               std::nullopt))
                return true;
            acknowledgeFailureBeforeHiding(child);
            removeSession(child, StatusRemovalReason::cardWithdrawn);
        }
        return true;
    }
    if (mode != "merge")
        return false;

    const auto target = codexFoldTarget(*find.parentSessionId, {}, memo);
    if (!target || *target == child)
        return false;
    const std::string parentKey = *target;
    const auto stored = sessions_.find(parentKey);
    if (stored == sessions_.end())
        return false;
    const SessionSnapshot parent = stored->second;
    if (parent.providerSessionId == child)
        return false;
    const TimePoint now = clock_();
    const bool parentHidden = parent.archived || parent.manuallyDone;

    if (sessions_.contains(child)) {
        if (showsCodexAppAsk(child) || !carryHeldAsksBeforeWithdrawal(child, parentKey, std::nullopt))
            return true;
        if (parentHidden)
            acknowledgeFailureBeforeHiding(child);
        else
            transferUnseenFailure(child, parentKey);
        const std::map<std::string, SubagentState> heldRows = sessions_.at(child).subagents;
        removeSession(child, StatusRemovalReason::cardWithdrawn);
        handUpHeldRows(heldRows, parentKey, parent, now);
    }

    if (find.subagentStatus && lowercased(*find.subagentStatus) == "closed") {
        if (const auto live = sessions_.find(parentKey);
            live != sessions_.end() && live->second.subagents.contains(child))
            updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.erase(child); });
        return true;
    }

    const std::string label =
        find.agentType.value_or(find.agentNickname.value_or(std::string(codexAgentToolName)));
    const auto kept = parent.subagents.find(child);
    const bool isNew = kept == parent.subagents.end();
    SubagentState row = isNew ? SubagentState(child, label, clock_) : kept->second;
    bool helperLive = false;
    if (find.turnStatus == ConversationTurnStatus::idle) {
        row.status = AgentActivity::idle;
        row.currentTool.reset();
    } else {
        helperLive = CodexHelperActivity::isLive(find.modifiedAt, parent, now);
        row.status = helperLive ? AgentActivity::working : AgentActivity::idle;
    }
    row.toolDescription = find.agentNickname;
    if (find.modifiedAt > row.lastEventAt) {
        row.lastActivity = find.modifiedAt;
        row.lastEventAt = find.modifiedAt;
    }
    if (!sessions_.contains(parentKey))
        return true;
    updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.insert_or_assign(child, row); });
    if (parentHidden)
        return true;

    if (helperLive && sessions_.at(parentKey).status != AgentActivity::needsInput) {
        applyTurnActivity(parentKey);
        updateSessions([&](SessionMap& cards) {
            SessionSnapshot& folded = cards.at(parentKey);
            folded.currentTool = std::string(codexAgentToolName);
            folded.toolDescription = find.agentNickname.value_or(label);
        });
    }
    if (find.modifiedAt > parent.lastActivity) {
        updateSessions([&](SessionMap& cards) { cards.at(parentKey).lastActivity = find.modifiedAt; });
        if (helperLive)
            setActiveSessionId(parentKey);
    } else if (helperLive && (isNew || codexStatusRests(parent.status))) {
        setActiveSessionId(parentKey);
    }
    return true;
}

} // namespace vidav
