// Claude child sessions on the application's side: Claude Code's session registry, the one card that stands
// for a child's parent, discovered children that stay folded, and a child's hook event rewritten onto its
// parent's card.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Session/HeadlessRun.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/ToolUseCacheRules.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace vidav {

namespace {

// A registry file is a few hundred bytes; one this large is not Claude Code's.
constexpr std::size_t registryFileLimit = 65'536;
// A card's recorded start and the process's kernel start agree within this, in either direction.
constexpr std::chrono::milliseconds parentStartTolerance{1000};
constexpr std::size_t foldedChildHelperBound = 128;
// Every hook process gets a memo; past this many, the memos of gone or reused processes are dropped before a
// new one is stored, so the map follows the live agents rather than the day's history.
constexpr std::size_t printChildMemoBound = 256;

// At most `limit` bytes of a regular file, opened so that a FIFO or a device planted in the folder can
// neither block nor feed us; absent when it cannot be read or holds `limit` bytes or more.
std::optional<std::string> readRegistryFile(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string bytes(limit, '\0');
    std::size_t total = 0;
    while (total < limit) {
        const ssize_t count = ::read(fd, bytes.data() + total, limit - total);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    if (total >= limit)
        return std::nullopt;
    bytes.resize(total);
    return bytes;
}

std::optional<std::string> capturedEntrypoint(const HookEvent& event) {
    const JSONValue* captured = jsonMember(event.rawJSON, "_captured_env");
    if (captured == nullptr)
        return std::nullopt;
    const JSONValue* value = jsonMember(*captured, HeadlessRun::environmentKey);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

bool isUsableText(const JSONValue* value) {
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

} // namespace

std::optional<std::vector<ClaudeChildLink::RegistryEntry>>
AppState::readClaudeSessionRegistry(const std::string& profile) {
    const std::string folder = profile + "/sessions";
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return std::nullopt;
    std::vector<ClaudeChildLink::RegistryEntry> entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (!name.ends_with(".json"))
            continue;
        const auto bytes = readRegistryFile(folder + "/" + std::string(name), registryFileLimit);
        if (!bytes)
            continue;
        if (auto decoded = ClaudeChildLink::RegistryEntry::decode(*bytes))
            entries.push_back(std::move(*decoded));
    }
    ::closedir(directory);
    return entries;
}

std::set<std::int32_t> AppState::claudeUnclaimedSparePids(
    const ClaudeAgentList::Snapshot& snapshot, const std::string& profile,
    const std::optional<std::vector<ClaudeChildLink::RegistryEntry>>& registry) const {
    std::vector<const ClaudeAgentList::Record*> candidates;
    for (const auto& record : snapshot.records)
        if (record.kind == "background" && record.pid)
            candidates.push_back(&record);
    if (candidates.empty())
        return {};
    const auto read = registry ? registry : readClaudeSessionRegistry(profile);
    if (!read)
        return {};
    std::set<std::int32_t> spares;
    for (const auto* record : candidates)
        if (ClaudeChildLink::isUnclaimedSpare(*record->pid, record->sessionID, *read))
            spares.insert(*record->pid);
    return spares;
}

std::optional<std::string> AppState::nativeListProfile(const std::optional<std::string>& claudeStore,
                                                       const std::string& homeDir) {
    if (!claudeStore)
        return std::nullopt;
    const std::string store = claudeStore->empty() ? homeDir + "/.claude" : *claudeStore;
    return ClaudeConfigPaths::normalized(store, homeDir);
}

std::optional<std::string>
AppState::claudeChildParentCard(const std::string& sessionID,
                                const ClaudeChildLink::ProcessGeneration& process,
                                const std::optional<std::string>& profile,
                                const std::optional<std::set<std::string>>& censusSessionIDs) const {
    const std::string homeDir = VidavHome::current().standardizedPath;
    std::optional<std::string> found;
    for (const auto& [key, card] : sessions_) {
        // The session test first: it turns away nearly every card with a string comparison or two.
        const auto& identity = card.claudeAgentListIdentity;
        const bool isParent = key == sessionID || card.providerSessionId == sessionID ||
                              (identity && identity->sessionID == sessionID);
        if (!isParent || card.source != "claude" || card.isRemote() || card.isTombstone || card.exitSealed)
            continue;
        if (profile) {
            std::optional<std::string> cardProfile = nativeListProfile(card.claudeStore, homeDir);
            if (!cardProfile && identity)
                cardProfile = identity->profile;
            if (cardProfile && *cardProfile != *profile)
                continue;
        }
        if (censusSessionIDs && card.claudeAgentListOnly) {
            const std::string censusID = identity && identity->sessionID ? *identity->sessionID : key;
            if (!censusSessionIDs->contains(censusID))
                continue;
        }
        if (!card.cliPid) {
            if (card.claudeAgentListOnly && identity && identity->pid && *identity->pid != process.pid)
                continue;
        } else {
            if (*card.cliPid != process.pid)
                continue;
            if (card.cliStartTime && process.start) {
                const auto apart = *card.cliStartTime > *process.start ? *card.cliStartTime - *process.start
                                                                       : *process.start - *card.cliStartTime;
                if (apart >= parentStartTolerance)
                    continue;
            }
        }
        if (found)
            return std::nullopt; // two claimants prove nothing
        found = key;
    }
    return found;
}

ClaudePrintChildVerdict AppState::claudePrintChildLink(std::int32_t pid, const HookEvent* event) {
    return rememberedChildVerdict(
        claudeChildStores_.printChildLinks, pid, printChildMemoBound, claudeChildProcessFacts_, [&] {
            const auto entrypoint = event ? capturedEntrypoint(*event) : std::nullopt;
            return ClaudeChildLink::printChildParent(pid, HeadlessRun::isHeadless(entrypoint),
                                                     claudeChildProcessFacts_);
        });
}

void AppState::markOrphanChildTask(const std::string& key,
                                   const std::optional<std::string>& parentSessionID) {
    auto& orphans = claudeChildStores_.orphanChildTasks;
    const auto stored = orphans.find(key);
    if (!parentSessionID) {
        if (stored == orphans.end())
            return;
        orphans.erase(stored);
    } else {
        if (stored != orphans.end() && stored->second == *parentSessionID)
            return;
        orphans[key] = *parentSessionID;
    }
    notify(AppStateField::claudeOrphanChildTasks);
}

bool AppState::claudeDiscoveredChildFolds(const DiscoveredSession& session) {
    if (session.source != "claude" || sessions_.contains(session.sessionId))
        return false;
    const std::string mode = settings_.string("pluginSessionMode").value_or("merge");
    if (mode != "merge" && mode != "hide")
        return false;
    const auto& folds = claudeChildStores_.foldedChildren;
    if (const auto fold = folds.find(session.sessionId);
        fold != folds.end() && sessions_.contains(fold->second.parentKey))
        return true;
    if (!session.pid || *session.pid < 2)
        return false;
    const ClaudePrintChildVerdict verdict = claudePrintChildLink(*session.pid, nullptr);
    switch (verdict.kind) {
    case ClaudePrintChildVerdict::Kind::linked:
        if (claudeChildParentCard(verdict.parent->sessionID, verdict.parent->process, std::nullopt,
                                  std::nullopt))
            return true;
        markOrphanChildTask(session.sessionId, verdict.parent->sessionID);
        return false;
    case ClaudePrintChildVerdict::Kind::orphan:
        markOrphanChildTask(session.sessionId, verdict.parentSessionID);
        return false;
    case ClaudePrintChildVerdict::Kind::unlinked:
        return false;
    }
    return false;
}

std::optional<HookEvent> AppState::foldedChildEvent(const HookEvent& event, const std::string& parentKey,
                                                    const std::string& childId, const std::string& agentType,
                                                    bool hideMode) {
    if (!event.rawJSON.is_object())
        return std::nullopt;
    JSONValue payload = event.rawJSON;
    payload["session_id"] = parentKey;
    payload.erase("sessionId");
    if (!isUsableText(jsonMember(payload, "agent_id")))
        payload["agent_id"] = childId;
    if (!isUsableText(jsonMember(payload, "agent_type")))
        payload["agent_type"] = agentType;
    payload[std::string(StatusDriverRouting::foldedChildKey)] = true;
    payload[std::string(StatusDriverRouting::foldedChildSessionKey)] = childId;
    payload[std::string(StatusDriverRouting::foldedChildOriginalKey)] = event.rawJSON;
    // The parent card must neither tail the child's transcript nor adopt the child's process.
    payload.erase("transcript_path");
    payload.erase("_ppid");
    payload.erase("_hook_ppid");
    if (hideMode)
        payload[std::string(StatusDriverRouting::hiddenSubsessionAskKey)] = true;
    return HookEvent::fromJSON(std::move(payload));
}

std::optional<std::int32_t> AppState::hookProcessId(const HookEvent& event) {
    const JSONValue* value = jsonMember(event.rawJSON, "_ppid");
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    double number = 0;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto unsignedValue = value->get<std::uint64_t>();
            if (unsignedValue > 2147483647u)
                return std::nullopt;
            number = static_cast<double>(unsignedValue);
        } else {
            number = static_cast<double>(value->get<std::int64_t>());
        }
    } else {
        number = value->get<double>();
        if (!std::isfinite(number) || number != std::trunc(number))
            return std::nullopt;
    }
    if (number < 2 || number > 2147483647.0)
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

namespace {

bool isFoldingMode(const std::string& mode) {
    return mode == "merge" || mode == "hide";
}

// A local Claude event: no remote host, and a "_source" that is Claude's or missing.
bool isLocalClaudeEvent(const HookEvent& event) {
    if (jsonMember(event.rawJSON, "_remote_host_id") != nullptr)
        return false;
    const auto source = ToolUseCacheRules::source(event);
    return !source || *source == "claude";
}

bool isChildSessionId(const std::optional<std::string>& sessionId) {
    return sessionId && !sessionId->empty() && *sessionId != "default";
}

} // namespace

std::optional<std::string> AppState::hookEventClaudeProfile(const HookEvent& event) const {
    if (const JSONValue* folder = jsonMember(event.rawJSON, "_claude_config_dir");
        folder && folder->is_string())
        if (auto profile = nativeListProfile(folder->get<std::string>()))
            return profile;
    return nativeListProfile(ClaudeConfigPaths::configDir());
}

bool AppState::claudeChildCardIsAsking(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return false;
    return card->second.status == AgentActivity::needsInput || !card->second.openPrompts.empty() ||
           holdsHeldAsks(sessionId);
}

void AppState::foldClaudeChildCard(const std::string& childId, const std::string& parentKey,
                                   const std::string& agentType) {
    claudeChildStores_.cardsAwaitingFold.erase(childId);
    const auto child = sessions_.find(childId);
    if (child == sessions_.end())
        return;
    const AgentActivity status = child->second.status;
    removeSession(childId, StatusRemovalReason::cardWithdrawn);
    const std::string mode = settings_.string("pluginSessionMode").value_or("merge");
    const bool working = status == AgentActivity::working || status == AgentActivity::workingBackground;
    if (mode != "merge" || !working || !sessions_.contains(parentKey))
        return;
    updateSessions([&](SessionMap& cards) {
        SessionSnapshot& parent = cards.at(parentKey);
        parent.closedSubagentIds.erase(childId);
        if (!parent.subagents.contains(childId))
            parent.subagents.emplace(childId, SubagentState(childId, agentType, statusEngine_.clock()));
    });
    promptInput(StatusInput::childTaskWorked(childId), parentKey);
}

std::optional<HookEvent> AppState::claudeChildFoldedEvent(const HookEvent& event) {
    if (!isLocalClaudeEvent(event) || StatusDriverRouting::isFoldedChild(event))
        return std::nullopt;
    if (!isChildSessionId(event.sessionId))
        return std::nullopt;
    const std::string& childId = *event.sessionId;
    const std::string mode = settings_.string("pluginSessionMode").value_or("merge");
    auto& stores = claudeChildStores_;
    // A child that already has a card folds only when the mode is re-applied to it, and never while it asks;
    // an orphan's card goes on looking for its parent.
    if (sessions_.contains(childId) && !stores.orphanChildTasks.contains(childId)) {
        if (!stores.cardsAwaitingFold.contains(childId) || !isFoldingMode(mode) ||
            claudeChildCardIsAsking(childId))
            return std::nullopt;
    }
    if (!isFoldingMode(mode))
        return std::nullopt;
    const bool hide = mode == "hide";
    if (const auto fold = stores.foldedChildren.find(childId);
        fold != stores.foldedChildren.end() && sessions_.contains(fold->second.parentKey))
        return foldedChildEvent(event, fold->second.parentKey, childId, "claude --bg", hide);
    const auto pid = hookProcessId(event);
    if (!pid)
        return std::nullopt;
    const ClaudePrintChildVerdict verdict = claudePrintChildLink(*pid, &event);
    if (verdict.kind == ClaudePrintChildVerdict::Kind::unlinked) {
        stores.cardsAwaitingFold.erase(childId);
        return std::nullopt;
    }
    if (verdict.kind == ClaudePrintChildVerdict::Kind::orphan) {
        stores.cardsAwaitingFold.erase(childId);
        markOrphanChildTask(childId, verdict.parentSessionID);
        return std::nullopt;
    }
    std::optional<std::string> profile;
    if (const JSONValue* folder = jsonMember(event.rawJSON, "_claude_config_dir");
        folder && folder->is_string())
        profile = nativeListProfile(folder->get<std::string>());
    const auto parentKey =
        claudeChildParentCard(verdict.parent->sessionID, verdict.parent->process, profile, std::nullopt);
    if (!parentKey || *parentKey == childId) {
        stores.cardsAwaitingFold.erase(childId);
        markOrphanChildTask(childId, verdict.parent->sessionID);
        return std::nullopt;
    }
    if (stores.cardsAwaitingFold.contains(childId))
        foldClaudeChildCard(childId, *parentKey, "claude -p");
    return foldedChildEvent(event, *parentKey, childId, "claude -p", hide);
}

bool AppState::claudeHookProcessIsBackgroundJob(std::int32_t pid) {
    auto& memos = claudeChildStores_.backgroundJobProcesses;
    const auto live = claudeChildProcessFacts_.live(pid);
    if (!live) {
        memos.erase(pid);
        return false;
    }
    if (const auto memo = memos.find(pid); memo != memos.end() && memo->second.process == *live)
        return memo->second.background;
    bool background = false;
    bool spareBorn = false;
    if (const auto environment = claudeChildProcessFacts_.environment(pid)) {
        const auto variable = [&](std::string_view name) -> std::string {
            const auto found = environment->find(std::string(name));
            return found == environment->end() ? std::string() : found->second;
        };
        background = variable(ClaudeChildLink::sessionKindKey) == "bg";
        spareBorn = background && variable(ClaudeChildLink::backgroundSourceKey) == "spare";
    }
    memos[pid] = ClaudeBackgroundJobMemo{*live, background, false, spareBorn};
    return background;
}

std::optional<HookEvent> AppState::claudeParkedJobFoldedEvent(const HookEvent& event) {
    if (!isLocalClaudeEvent(event) || StatusDriverRouting::isFoldedChild(event) ||
        !isChildSessionId(event.sessionId))
        return std::nullopt;
    const std::string& sessionId = *event.sessionId;
    auto& stores = claudeChildStores_;
    if (stores.foldedChildren.contains(sessionId))
        return std::nullopt;
    const auto pid = hookProcessId(event);
    if (!pid)
        return std::nullopt;
    if (const auto own = sessions_.find(sessionId); own != sessions_.end() && own->second.cliPid == *pid) {
        const auto memo = stores.backgroundJobProcesses.find(*pid);
        if (memo == stores.backgroundJobProcesses.end() || !memo->second.background)
            return std::nullopt;
    }
    if (!isFoldingMode(settings_.string("pluginSessionMode").value_or("merge")))
        return std::nullopt;
    if (!claudeHookProcessIsBackgroundJob(*pid))
        return std::nullopt;
    if (stores.backgroundJobProcesses.at(*pid).notParked) {
        // A job known not to be parked reads the registry again only for what could park it.
        const std::string name = EventNormalizer::normalize(event.eventName);
        if (name != "PermissionRequest" && name != "Notification")
            return std::nullopt;
    }
    const auto profile = hookEventClaudeProfile(event);
    if (!profile)
        return std::nullopt;
    std::vector<std::string> ownCards;
    for (const auto& [key, card] : sessions_) {
        if (card.source != "claude" || card.isRemote())
            continue;
        const auto& identity = card.claudeAgentListIdentity;
        if (key == sessionId ||
            (identity && identity->sessionID == sessionId && identity->profile == *profile))
            ownCards.push_back(key);
    }
    if (std::ranges::any_of(ownCards, [&](const std::string& key) { return claudeChildCardIsAsking(key); }))
        return std::nullopt;
    const auto registry = readClaudeSessionRegistry(*profile);
    if (!registry)
        return std::nullopt;
    const ClaudeChildLink::ParkedJobReading reading =
        ClaudeChildLink::parkedJobReading(*pid, sessionId, *registry, claudeChildProcessFacts_);
    if (reading.kind == ClaudeChildLink::ParkedJobReading::Kind::notParked)
        stores.backgroundJobProcesses.at(*pid).notParked = true;
    if (reading.kind != ClaudeChildLink::ParkedJobReading::Kind::parked)
        return std::nullopt;
    const ClaudeChildLink::Parent& parent = *reading.parent;
    const auto parentKey = claudeChildParentCard(parent.sessionID, parent.process, profile, std::nullopt);
    if (!parentKey || *parentKey == sessionId || std::ranges::find(ownCards, *parentKey) != ownCards.end())
        return std::nullopt;

    const bool hide = settings_.string("pluginSessionMode") == "hide";
    stores.parkedJobLinks[*profile + std::string(1, '\0') + *reading.jobID] = parent;
    stores.foldedChildren[sessionId] = ClaudeChildFoldPass::Fold{*profile, *parentKey, !hide};
    for (const auto& key : ownCards) {
        removeSession(key, StatusRemovalReason::cardWithdrawn);
        markOrphanChildTask(key, std::nullopt);
    }
    return foldedChildEvent(event, *parentKey, sessionId, "claude --bg", hide);
}

ClaudeParkedJobVerdict AppState::claudeParkedJobVerdict(const ClaudeAgentList::Record& record,
                                                        const std::string& profile,
                                                        const std::vector<std::string>& existing,
                                                        ClaudeChildFoldPass& pass) {
    if (record.kind != "background" || !record.backgroundID)
        return ClaudeParkedJobVerdict::unlinked();
    const std::string& jobID = *record.backgroundID;
    const std::string childKey = record.sessionID ? *record.sessionID : "claude-bg:" + jobID;
    const std::string childPrompt = SessionSnapshot::childTaskPromptId(childKey);

    std::optional<std::string> askingParent;
    for (const auto& [key, card] : sessions_)
        if (std::ranges::any_of(card.openPrompts, [&](const OpenPrompt& prompt) {
                return prompt.id == childPrompt && prompt.origin == PromptOrigin::childTask;
            })) {
            askingParent = key;
            break;
        }
    const bool folding = isFoldingMode(settings_.string("pluginSessionMode").value_or("merge"));
    // Outside the folding modes a job folds only onto the card already holding its question.
    if (!folding && !askingParent)
        return ClaudeParkedJobVerdict::unlinked();

    auto& links = claudeChildStores_.parkedJobLinks;
    const std::string linkKey = profile + std::string(1, '\0') + jobID;
    const auto& live = claudeChildProcessFacts_.live;
    std::optional<ClaudeChildLink::Parent> parent;
    if (pass.registry)
        parent = ClaudeChildLink::parkedJobParent(jobID, record.pid, record.startedAt, *pass.registry,
                                                  claudeChildProcessFacts_);
    if (parent) {
        links[linkKey] = *parent;
    } else {
        const auto stored = links.find(linkKey);
        if (stored == links.end())
            return ClaudeParkedJobVerdict::unlinked();
        const ClaudeChildLink::Parent link = stored->second;
        if (!record.pid || live(*record.pid) != link.child) {
            links.erase(stored);
            return ClaudeParkedJobVerdict::unlinked();
        }
        if (live(link.process.pid) != link.process)
            return folding ? ClaudeParkedJobVerdict::orphan(link.sessionID)
                           : ClaudeParkedJobVerdict::unlinked();
        // The parent is registered, yet it no longer names this job: the link is stale.
        if (pass.registry &&
            std::ranges::any_of(*pass.registry, [&](const ClaudeChildLink::RegistryEntry& entry) {
                return entry.pid == link.process.pid && entry.sessionID == link.sessionID;
            })) {
            links.erase(stored);
            return ClaudeParkedJobVerdict::unlinked();
        }
        parent = link;
    }

    const auto parentKey =
        claudeChildParentCard(parent->sessionID, parent->process, profile, pass.censusSessionIDs);
    if (!parentKey || std::ranges::find(existing, *parentKey) != existing.end() ||
        (!folding && parentKey != askingParent))
        return ClaudeParkedJobVerdict::unlinked();
    if (std::ranges::any_of(existing, [&](const std::string& key) { return claudeChildCardIsAsking(key); }))
        return ClaudeParkedJobVerdict::unlinked();
    for (const auto& key : existing)
        removeSession(key, StatusRemovalReason::cardWithdrawn);

    // A question of the job already queued on the parent counts there; the census adds no second one.
    const auto asksAsChild = [&](const auto& request) {
        return StatusDriverRouting::foldedAsker(request.event()) == childKey;
    };
    const bool queued = std::ranges::any_of(permissionQueue_, asksAsChild) ||
                        std::ranges::any_of(questionQueue_, asksAsChild);
    const bool working = record.activity == ClaudeAgentList::Activity::working;
    const bool waiting = record.activity == ClaudeAgentList::Activity::waiting;
    const bool rail = settings_.string("pluginSessionMode") != "hide" && (working || waiting);
    pass.folds[childKey] = ClaudeChildFoldPass::Fold{pass.profile, *parentKey, rail};
    ChildTaskObservation& observation = pass.observations[*parentKey];
    if (working)
        observation.working = true;
    if (waiting && !queued)
        observation.waiting.insert(childPrompt);
    return ClaudeParkedJobVerdict::folded();
}

bool AppState::claudeAgentViewSpareEvent(const HookEvent& event) {
    if (!isLocalClaudeEvent(event) || !isChildSessionId(event.sessionId) ||
        sessions_.contains(*event.sessionId))
        return false;
    if (EventNormalizer::normalize(event.eventName) == "UserPromptSubmit")
        return false;
    const auto pid = hookProcessId(event);
    if (!pid || !claudeHookProcessIsBackgroundJob(*pid))
        return false;
    const auto memo = claudeChildStores_.backgroundJobProcesses.find(*pid);
    if (memo == claudeChildStores_.backgroundJobProcesses.end() || !memo->second.spareBorn)
        return false;
    const auto profile = hookEventClaudeProfile(event);
    if (!profile)
        return false;
    const auto registry = readClaudeSessionRegistry(*profile);
    return registry && ClaudeChildLink::isUnclaimedSpare(*pid, event.sessionId, *registry);
}

void AppState::foldedChildEventDoor(const HookEvent& event) {
    const std::string asker = StatusDriverRouting::foldedAsker(event).value_or("");
    const std::string agentId = event.agentId.value_or("");
    // An event of the child's own subagent: it belongs to the child, but its end is not the child's.
    const bool fromHelper = !agentId.empty() && !asker.empty() && agentId != asker;
    if (fromHelper)
        noteClaudeFoldedChildHelper(agentId, asker);
    if (settings_.string("pluginSessionMode").value_or("merge") != "hide")
        eventDoor(event);
    const std::string name = EventNormalizer::normalize(event.eventName);
    if ((name == "Stop" || name == "SessionEnd") && event.sessionId && sessions_.contains(*event.sessionId) &&
        !(!agentId.empty() && agentId != asker))
        promptInput(StatusInput::childTaskEnded(asker), *event.sessionId);
}

std::optional<std::vector<ClaudeChildLink::RegistryEntry>>
AppState::claudeChildRegistry(const ClaudeAgentList::Snapshot& snapshot, const std::string& profile) const {
    if (std::ranges::none_of(snapshot.records, [](const ClaudeAgentList::Record& record) {
            return record.kind == "background";
        }))
        return std::nullopt;
    const std::string mode = settings_.string("pluginSessionMode").value_or("merge");
    if (mode != "merge" && mode != "hide") {
        // Apart from the folding modes only a parked child's question on a card needs the registry.
        const bool childAsks = std::ranges::any_of(sessions_, [](const auto& entry) {
            return std::ranges::any_of(entry.second.openPrompts, [](const OpenPrompt& prompt) {
                return prompt.origin == PromptOrigin::childTask;
            });
        });
        if (!childAsks)
            return std::nullopt;
    }
    return readClaudeSessionRegistry(profile);
}

void AppState::finishClaudeChildFoldPass(const ClaudeChildFoldPass& pass, TimePoint now) {
    auto& stores = claudeChildStores_;
    std::map<std::string, ClaudeChildFoldPass::Fold> old;
    for (const auto& [child, fold] : stores.foldedChildren)
        if (fold.profile == pass.profile)
            old.emplace(child, fold);

    bool rowsChanged = false;
    for (const auto& [child, fold] : old) {
        const auto kept = pass.folds.find(child);
        if (!fold.rail || (kept != pass.folds.end() && kept->second == fold))
            continue;
        const auto parent = sessions_.find(fold.parentKey);
        if (parent != sessions_.end() && parent->second.subagents.erase(child) > 0)
            rowsChanged = true;
    }
    for (const auto& [child, fold] : pass.folds) {
        if (!fold.rail)
            continue;
        const auto parent = sessions_.find(fold.parentKey);
        if (parent == sessions_.end())
            continue;
        auto& rows = parent->second.subagents;
        if (const auto row = rows.find(child); row != rows.end()) {
            row->second.lastActivity = now;
            row->second.lastEventAt = now;
        } else {
            rows.emplace(child, SubagentState(child, "claude --bg", statusEngine_.clock()));
        }
        rowsChanged = true;
    }
    if (rowsChanged)
        notify(AppStateField::sessions);

    std::erase_if(stores.foldedChildren,
                  [&](const auto& entry) { return entry.second.profile == pass.profile; });
    for (const auto& [child, fold] : pass.folds)
        stores.foldedChildren[child] = fold;

    // The parents to tell: those the pass saw, those that held a fold, and every Claude card still showing a
    // parked question of a child that is no longer folded.
    std::set<std::string> informed;
    for (const auto& [parent, observation] : pass.observations)
        informed.insert(parent);
    for (const auto& [child, fold] : old)
        informed.insert(fold.parentKey);
    std::set<std::string> foldedPrompts;
    for (const auto& [child, fold] : stores.foldedChildren)
        foldedPrompts.insert(SessionSnapshot::childTaskPromptId(child));
    for (const auto& [key, card] : sessions_) {
        if (card.source != "claude")
            continue;
        if (std::ranges::any_of(card.openPrompts, [&](const OpenPrompt& prompt) {
                return prompt.origin == PromptOrigin::childTask && !foldedPrompts.contains(prompt.id);
            }))
            informed.insert(key);
    }
    for (const auto& key : informed) {
        if (!sessions_.contains(key))
            continue;
        const auto seen = pass.observations.find(key);
        promptInput(StatusInput::childTasksObserved(seen == pass.observations.end() ? ChildTaskObservation{}
                                                                                    : seen->second),
                    key);
    }

    const std::size_t orphansBefore = stores.orphanChildTasks.size();
    std::erase_if(stores.orphanChildTasks,
                  [&](const auto& entry) { return !sessions_.contains(entry.first); });
    if (stores.orphanChildTasks.size() != orphansBefore)
        notify(AppStateField::claudeOrphanChildTasks);

    const auto& live = claudeChildProcessFacts_.live;
    const auto stillTheSame = [&](const ClaudeChildLink::ProcessGeneration& process) {
        return live(process.pid) == process;
    };
    std::erase_if(stores.printChildLinks,
                  [&](const auto& entry) { return !stillTheSame(entry.second.child); });
    codexExecChildren_->pruneChildLinks();
    std::erase_if(stores.backgroundJobProcesses,
                  [&](const auto& entry) { return !stillTheSame(entry.second.process); });
    std::erase_if(stores.parkedJobLinks,
                  [&](const auto& entry) { return !stillTheSame(entry.second.child); });
}

void AppState::withdrawClaudeChildFolds(const std::optional<std::string>& profile) {
    auto& stores = claudeChildStores_;
    std::set<std::string> profiles;
    if (profile)
        profiles.insert(*profile);
    else
        for (const auto& [child, fold] : stores.foldedChildren)
            profiles.insert(fold.profile);
    const TimePoint now = claudeAgentListNow_();
    for (const auto& each : profiles) {
        ClaudeChildFoldPass empty;
        empty.profile = each;
        finishClaudeChildFoldPass(empty, now);
    }
    if (profile)
        return;
    stores.parkedJobLinks.clear();
    stores.backgroundJobProcesses.clear();
    if (!stores.orphanChildTasks.empty()) {
        stores.orphanChildTasks.clear();
        notify(AppStateField::claudeOrphanChildTasks);
    }
}

void AppState::noteClaudeFoldedChildHelper(const std::string& rowId, const std::string& childId) {
    auto& helpers = claudeChildStores_.foldedChildHelpers;
    if (!helpers.contains(rowId) && helpers.size() >= foldedChildHelperBound) {
        std::erase_if(helpers, [&](const auto& entry) {
            for (const auto& [key, card] : sessions_)
                if (card.subagents.contains(entry.first))
                    return false;
            return true;
        });
    }
    helpers[rowId] = childId;
}

} // namespace vidav
