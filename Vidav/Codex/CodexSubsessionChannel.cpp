#include "Vidav/Codex/CodexSubsessionChannel.h"

#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Codex/CodexSubagentLookup.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace vidav {
namespace {

/// A card the Codex passes judge: a Codex card the user has not put away.
bool isFoldableCodexCard(const SessionSnapshot& card) {
    return card.source == "codex" && !card.archived && !card.manuallyDone;
}

bool isCodexParent(const SessionSnapshot& card) {
    return card.source == "codex";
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

CodexSubsessionChannel::CodexSubsessionChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)), rows_(store, links_.rows) {}

void CodexSubsessionChannel::setRecordsRead(const std::string& key, RecordsRead read) {
    recordsRead_[key] = std::move(read);
    store_.notice(AppStateField::codexSubagentRecordsRead);
}

void CodexSubsessionChannel::forget(const std::string& key) {
    recordsRead_.erase(key);
    store_.notice(AppStateField::codexSubagentRecordsRead);
}

std::optional<std::string> CodexSubsessionChannel::foldTarget(const std::string& parentThreadId,
                                                              const std::set<std::string>& withdrawing,
                                                              MetadataMemo& memo) {
    std::string current = parentThreadId;
    std::set<std::string> visited;
    for (int hops = 0;;) {
        if (!visited.insert(current).second)
            return std::nullopt;
        const auto key = links_.rows.chores->findCard(current);
        if (key && !withdrawing.contains(*key))
            return key;
        std::optional<CodexSubagentMetadata> metadata;
        if (const auto known = memo.find(current); known != memo.end()) {
            metadata = known->second;
        } else {
            std::optional<std::string> rollout;
            if (key)
                if (const SessionSnapshot* card = store_.card(*key))
                    rollout = card->transcriptPath;
            metadata = CodexSubagentLookup::metadata(current, rollout, std::nullopt);
            memo.emplace(current, metadata);
        }
        if (!metadata || metadata->parentThreadId == current)
            return std::nullopt;
        current = metadata->parentThreadId;
        if (++hops >= foldTargetMaxHops)
            return std::nullopt;
    }
}

bool CodexSubsessionChannel::applyModeToKnownSessions() {
    const std::string mode = links_.rows.chores->pluginSessionMode();
    const bool merge = mode == "merge";
    if (!merge && mode != "hide")
        return false;
    const SubagentRows::Entries entries = rows_.cardsAsTheyAre();
    bool changed = merge && syncRowsFromParentRollouts();
    const TimePoint now = links_.rows.clock();

    // Who spawned each card's thread: its rollout decides when it names a helper or an internal thread,
    // the state database otherwise.
    MetadataMemo memo;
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
        if (!store_.contains(key) || links_.asks->holdsHeldAsks(key))
            continue;
        (void)rows_.withdraw(key, std::nullopt);
        changed = true;
    }

    // A parent folded in this same pass is no target: its own child climbs past it to the grandparent.
    std::set<std::string> withdrawing;
    if (merge)
        for (const auto& [key, metadata] : subagentCards)
            if (!links_.appAsks->hasCodexAppAsks(key) && foldTarget(metadata.parentThreadId, {}, memo))
                withdrawing.insert(key);

    for (const auto& [key, child] : entries) {
        const auto subagent = subagentCards.find(key);
        if (!isFoldableCodexCard(child) || subagent == subagentCards.end())
            continue;
        const CodexSubagentMetadata& metadata = subagent->second;
        if (merge)
            changed |= foldCard(key, child, metadata, withdrawing, memo, now);
        else
            changed |= hideCard(key, metadata.parentThreadId, memo);
    }
    return changed;
}

bool CodexSubsessionChannel::hideCard(const std::string& key, const std::string& parentThreadId,
                                      MetadataMemo& memo) {
    if (!store_.contains(key) || links_.appAsks->hasCodexAppAsks(key))
        return false;
    if (links_.asks->holdsHeldAsks(key) &&
        !rows_.carryAsks(key, foldTarget(parentThreadId, {}, memo), std::nullopt))
        return false;
    (void)rows_.withdraw(key, std::nullopt);
    return true;
}

bool CodexSubsessionChannel::withdrawOnto(const std::string& key, const std::string& parentKey,
                                          const SessionSnapshot& parent, TimePoint now) {
    if (links_.appAsks->hasCodexAppAsks(key) || !rows_.carryAsks(key, parentKey, std::nullopt))
        return false;
    // A failure folded under a parent the user put away would pin nothing anyone sees: it is seen.
    const bool parentHidden = parent.archived || parent.manuallyDone;
    handUpHeldRows(rows_.withdraw(key, parentHidden ? std::nullopt : std::optional(parentKey)), parentKey,
                   parent, now);
    return true;
}

std::optional<std::pair<std::string, SessionSnapshot>>
CodexSubsessionChannel::foldParent(const std::string& parentThreadId, const std::string& key,
                                   const std::string& thread, const std::set<std::string>& withdrawing,
                                   MetadataMemo& memo) {
    const auto target = foldTarget(parentThreadId, withdrawing, memo);
    if (!target || *target == key)
        return std::nullopt;
    const SessionSnapshot* stored = store_.card(*target);
    if (!stored || stored->providerSessionId == thread)
        return std::nullopt;
    return std::pair{*target, *stored};
}

bool CodexSubsessionChannel::foldCard(const std::string& key, const SessionSnapshot& child,
                                      const CodexSubagentMetadata& metadata,
                                      const std::set<std::string>& withdrawing, MetadataMemo& memo,
                                      TimePoint now) {
    const std::string thread = child.providerSessionId.value_or(key);
    const auto onto = foldParent(metadata.parentThreadId, key, thread, withdrawing, memo);
    if (!onto)
        return false;
    const auto& [parentKey, parent] = *onto;
    const bool parentHidden = parent.archived || parent.manuallyDone;
    bool changed = false;

    if (store_.contains(key)) {
        if (!withdrawOnto(key, parentKey, parent, now))
            return false;
        changed = true;
    }

    if (const auto spawn = CodexStateDatabase::threadSpawnStatus(thread);
        spawn && lowercased(*spawn) == "closed")
        return rows_.dropRow(parentKey, thread) || changed;

    const std::string name =
        metadata.agentType.value_or(metadata.agentNickname.value_or(std::string(SubagentRows::agentTool)));
    const bool isNew = !parent.subagents.contains(thread);
    const SessionSnapshot* live = store_.card(parentKey);
    if (!live)
        return changed;
    SubagentState row = rows_.rowOn(*live, thread, name);
    const bool helperLive = CodexHelperActivity::isLive(child.lastActivity, parent, now);
    if (helperLive) {
        row.status = SubagentRows::busy(child.status) ? child.status : AgentActivity::working;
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
    rows_.putRow(parentKey, thread, row);
    if (parentHidden)
        return true;

    bool promote = isNew;
    if (helperLive && store_.card(parentKey)->status != AgentActivity::needsInput) {
        promote = SubagentRows::rests(parent.status) || isNew;
        rows_.showAgentLine(parentKey, metadata.agentNickname.value_or(name), true);
    }
    if (child.lastActivity > parent.lastActivity) {
        rows_.takeActivity(parentKey, child.lastActivity);
        if (helperLive)
            links_.rows.handovers->setActiveSessionId(parentKey);
    } else if (promote && helperLive) {
        links_.rows.handovers->setActiveSessionId(parentKey);
    }
    return true;
}

void CodexSubsessionChannel::withdrawStandaloneCard(const HookEvent& event, const std::string& parentKey) {
    const std::string mode = links_.rows.chores->pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return;
    const JSONValue* source = event.rawJSON.is_object() ? jsonMember(event.rawJSON, "_source") : nullptr;
    if (!source || !source->is_string() ||
        SessionSnapshot::normalizedSupportedSource(source->get_ref<const std::string&>()) != "codex")
        return;
    if (!event.agentId || event.agentId->empty() || *event.agentId == parentKey)
        return;
    const auto key = links_.rows.chores->findCard(*event.agentId);
    if (!key || *key == parentKey || !store_.contains(*key))
        return;
    const SessionSnapshot& card = *store_.card(*key);
    const std::string thread = card.providerSessionId.value_or(*event.agentId);
    std::optional<std::string> rollout = card.transcriptPath;
    // A remote event's path names a file on its own host, never one here.
    if (!rollout && !jsonMember(event.rawJSON, "_remote_host_id"))
        if (const JSONValue* path = jsonMember(event.rawJSON, "transcript_path"); path && path->is_string())
            rollout = path->get<std::string>();
    const auto metadata = CodexSubagentLookup::metadata(thread, rollout, std::nullopt);
    if (!metadata || links_.rows.chores->findCard(metadata->parentThreadId) != parentKey)
        return;
    if (links_.appAsks->hasCodexAppAsks(*key) || !rows_.carryAsks(*key, parentKey, std::nullopt))
        return;
    // In "hide" too the failure goes to the parent: the child's own event proved it folded there.
    (void)rows_.withdraw(*key, parentKey);
}

bool CodexSubsessionChannel::runSubsessionPass() {
    const bool modesChanged = applyModeToKnownSessions();
    const bool rowsChanged = reconcileSeparatedRows();
    return modesChanged || rowsChanged;
}

bool CodexSubsessionChannel::reconcileSeparatedRows() {
    if (links_.rows.chores->pluginSessionMode() != "separate")
        return false;
    return rows_.dropRowsWithCards(isCodexParent);
}

bool CodexSubsessionChannel::syncRowsFromParentRollouts() {
    std::vector<std::pair<std::string, std::string>> parents;
    for (const auto& [key, card] : store_.cards())
        if (card.source == "codex" && !card.subagents.empty() && card.transcriptPath)
            parents.emplace_back(key, *card.transcriptPath);

    bool changed = false;
    for (const auto& [key, rollout] : parents) {
        const std::uint64_t size = rolloutSize(rollout);
        std::map<std::string, CodexHelperActivity> latest;
        if (const auto read = recordsRead_.find(key);
            read != recordsRead_.end() && read->second.size == size) {
            latest = read->second.latest;
        } else {
            // The window may begin inside a character: it is decoded as every tail reader decodes one, so
            // the cut costs the first (partial) line only, not the whole read.
            const auto text = TranscriptReads::readTranscriptTail(rollout, tailBytes);
            if (!text)
                continue;
            for (CodexHelperActivity& activity : CodexHelperActivity::activities(*text))
                latest.insert_or_assign(activity.threadId, std::move(activity));
            setRecordsRead(key, RecordsRead{size, latest});
        }
        if (latest.empty())
            continue;
        const SessionSnapshot* stored = store_.card(key);
        if (!stored)
            continue;
        SessionSnapshot card = *stored;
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
                if (SubagentRows::rests(row.status)) {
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
        store_.upsert(key, card, [&](SessionSnapshot& written) { written = std::move(card); });
        changed = true;
    }
    return changed;
}

void CodexSubsessionChannel::handUpHeldRows(const SubagentRows::Rows& rows, const std::string& parentKey,
                                            const SessionSnapshot& parent, TimePoint now) {
    rows_.handUp(rows, parentKey, parent, now, CodexHelperActivity::liveness);
}

bool CodexSubsessionChannel::separateRows() {
    const auto& headless = links_.headless->parents();
    return rows_.separate(
        isCodexParent, [&](const std::string& rowKey) { return headless.contains(rowKey); },
        [&](SessionSnapshot& card, const std::string& childKey, const std::string& rowKey,
            const SubagentState& row, const SessionSnapshot& parent) {
            if (!card.codexParentThreadId)
                card.codexParentThreadId =
                    parent.codexParentThreadId ? parent.codexParentThreadId : parent.providerSessionId;
            card.codexTerminalHook = card.codexTerminalHook || parent.codexTerminalHook;
            // A local terminal's Codex is tracked by its hooks, never by a process id.
            if (!CodexTerminalRule::isLocalCodexTerminalCard(card, childKey) && !card.cliPid) {
                card.cliPid = parent.cliPid;
                card.cliStartTime = parent.cliStartTime;
            }
            card.toolDescription = row.toolDescription ? row.toolDescription : std::optional(row.agentType);
            const auto metadata = CodexSubagentLookup::metadata(rowKey, card.transcriptPath, std::nullopt);
            if (!card.sessionTitle) {
                if (metadata && metadata->agentNickname)
                    card.sessionTitle = metadata->agentNickname;
                else
                    card.sessionTitle = row.toolDescription ? *row.toolDescription : row.agentType;
            }
            if (!card.transcriptPath)
                card.transcriptPath = CodexStateDatabase::transcriptPath(
                    rowKey, parent.cwd, parent.cliStartTime, links_.rows.clock());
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
            return SubagentRows::Separated{};
        });
}

bool CodexSubsessionChannel::hideRows() {
    return rows_.hideRows(isCodexParent);
}

std::optional<std::string> CodexSubsessionChannel::discoveredFoldTarget(const std::string& parentThread) {
    MetadataMemo memo;
    return foldTarget(parentThread, {}, memo);
}

bool CodexSubsessionChannel::routeDiscovered(const DiscoveredSession& find) {
    if (find.source != "codex" || !find.parentSessionId || find.parentSessionId->empty())
        return false;
    const std::string mode = links_.rows.chores->pluginSessionMode();
    const std::string& child = find.sessionId;
    MetadataMemo memo;
    if (mode == "hide") {
        (void)hideCard(child, *find.parentSessionId, memo);
        return true;
    }
    if (mode != "merge")
        return false;

    const auto onto = foldParent(*find.parentSessionId, child, child, {}, memo);
    if (!onto)
        return false;
    const auto& [parentKey, parent] = *onto;
    const TimePoint now = links_.rows.clock();
    const bool parentHidden = parent.archived || parent.manuallyDone;

    if (store_.contains(child) && !withdrawOnto(child, parentKey, parent, now))
        return true;

    if (find.subagentStatus && lowercased(*find.subagentStatus) == "closed") {
        (void)rows_.dropRow(parentKey, child);
        return true;
    }

    const std::string label =
        find.agentType.value_or(find.agentNickname.value_or(std::string(SubagentRows::agentTool)));
    const bool isNew = !parent.subagents.contains(child);
    SubagentState row = rows_.rowOn(parent, child, label);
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
    if (!store_.contains(parentKey))
        return true;
    rows_.putRow(parentKey, child, row);
    if (parentHidden)
        return true;

    if (helperLive && store_.card(parentKey)->status != AgentActivity::needsInput)
        rows_.showAgentLine(parentKey, find.agentNickname.value_or(label), true);
    if (find.modifiedAt > parent.lastActivity) {
        rows_.takeActivity(parentKey, find.modifiedAt);
        if (helperLive)
            links_.rows.handovers->setActiveSessionId(parentKey);
    } else if (helperLive && (isNew || SubagentRows::rests(parent.status))) {
        links_.rows.handovers->setActiveSessionId(parentKey);
    }
    return true;
}

} // namespace vidav
