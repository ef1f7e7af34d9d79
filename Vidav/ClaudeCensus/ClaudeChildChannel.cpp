// Claude Code's session registry, the one card that stands for a child's parent, discovered children that
// stay folded, a child's hook event rewritten onto its parent's card, the census's fold passes, and the
// child-session mode brought to the Claude cards already shown when the user changes it (children fold onto
// their parents, or their rows leave the parents when they show as cards of their own).
#include "Vidav/ClaudeCensus/ClaudeChildChannel.h"

#include "Vidav/ClaudeCensus/ExecChildren.h"
#include "Vidav/Subsessions/SubagentRows.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Session/HeadlessRun.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusInput.h"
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
#include <utility>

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

ClaudeChildChannel::ClaudeChildChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

std::optional<ClaudeChildChannel::RegistryEntries>
ClaudeChildChannel::readSessionRegistry(const std::string& profile) {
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

std::set<std::int32_t> ClaudeChildChannel::unclaimedSparePids(
    const ClaudeAgentList::Snapshot& snapshot, const std::string& profile,
    const std::optional<std::vector<ClaudeChildLink::RegistryEntry>>& registry) const {
    std::vector<const ClaudeAgentList::Record*> candidates;
    for (const auto& record : snapshot.records)
        if (record.kind == "background" && record.pid)
            candidates.push_back(&record);
    if (candidates.empty())
        return {};
    const auto read = registry ? registry : readSessionRegistry(profile);
    if (!read)
        return {};
    std::set<std::int32_t> spares;
    for (const auto* record : candidates)
        if (ClaudeChildLink::isUnclaimedSpare(*record->pid, record->sessionID, *read))
            spares.insert(*record->pid);
    return spares;
}

std::optional<std::string>
ClaudeChildChannel::parentCard(const std::string& sessionID,
                               const ClaudeChildLink::ProcessGeneration& process,
                               const std::optional<std::string>& profile,
                               const std::optional<std::set<std::string>>& censusSessionIDs) const {
    const std::string homeDir = VidavHome::current().standardizedPath;
    std::optional<std::string> found;
    for (const auto& [key, card] : store_.cards()) {
        // The session test first: it turns away nearly every card with a string comparison or two.
        const auto& identity = card.claudeAgentListIdentity;
        const bool isParent = key == sessionID || card.providerSessionId == sessionID ||
                              (identity && identity->sessionID == sessionID);
        if (!isParent || card.source != "claude" || card.isRemote() || card.isTombstone || card.exitSealed)
            continue;
        if (profile) {
            std::optional<std::string> cardProfile =
                ClaudeConfigPaths::listProfile(card.claudeStore, homeDir);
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

ClaudePrintChildVerdict ClaudeChildChannel::printChildLink(std::int32_t pid, const HookEvent* event) {
    return rememberedChildVerdict(stores_.printChildLinks, pid, printChildMemoBound, facts_, [&] {
        const auto entrypoint = event ? capturedEntrypoint(*event) : std::nullopt;
        return ClaudeChildLink::printChildParent(pid, HeadlessRun::isHeadless(entrypoint), facts_);
    });
}

void ClaudeChildChannel::markOrphan(const std::string& key,
                                    const std::optional<std::string>& parentSessionID) {
    auto& orphans = stores_.orphanChildTasks;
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
    store_.notice(AppStateField::claudeOrphanChildTasks);
}

bool ClaudeChildChannel::discoveredChildFolds(const DiscoveredSession& session) {
    if (session.source != "claude" || store_.contains(session.sessionId))
        return false;
    const std::string mode = links_.chores->pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return false;
    const auto& folds = stores_.foldedChildren;
    if (const auto fold = folds.find(session.sessionId);
        fold != folds.end() && store_.contains(fold->second.parentKey))
        return true;
    if (!session.pid || *session.pid < 2)
        return false;
    const ClaudePrintChildVerdict verdict = printChildLink(*session.pid, nullptr);
    switch (verdict.kind) {
    case ClaudePrintChildVerdict::Kind::linked:
        if (parentCard(verdict.parent->sessionID, verdict.parent->process, std::nullopt, std::nullopt))
            return true;
        markOrphan(session.sessionId, verdict.parent->sessionID);
        return false;
    case ClaudePrintChildVerdict::Kind::orphan:
        markOrphan(session.sessionId, verdict.parentSessionID);
        return false;
    case ClaudePrintChildVerdict::Kind::unlinked:
        return false;
    }
    return false;
}

std::optional<HookEvent> ClaudeChildChannel::foldedChildEvent(const HookEvent& event,
                                                              const std::string& parentKey,
                                                              const std::string& childId,
                                                              const std::string& agentType, bool hideMode) {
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

std::optional<std::int32_t> ClaudeChildChannel::hookProcessId(const HookEvent& event) {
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

// The profile of a configured or observed configuration folder.
std::optional<std::string> folderProfile(const std::optional<std::string>& folder) {
    return ClaudeConfigPaths::listProfile(folder, VidavHome::current().standardizedPath);
}

} // namespace

std::optional<std::string> ClaudeChildChannel::eventProfile(const HookEvent& event) const {
    if (const JSONValue* folder = jsonMember(event.rawJSON, "_claude_config_dir");
        folder && folder->is_string())
        if (auto profile = folderProfile(folder->get<std::string>()))
            return profile;
    return folderProfile(ClaudeConfigPaths::configDir());
}

bool ClaudeChildChannel::cardIsAsking(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card)
        return false;
    return card->status == AgentActivity::needsInput || !card->openPrompts.empty() ||
           links_.asks->holdsHeldAsks(sessionId);
}

void ClaudeChildChannel::foldChildCard(const std::string& childId, const std::string& parentKey,
                                       const std::string& agentType) {
    stores_.cardsAwaitingFold.erase(childId);
    const SessionSnapshot* child = store_.card(childId);
    if (!child)
        return;
    const AgentActivity status = child->status;
    store_.remove(childId, StatusRemovalReason::cardWithdrawn);
    const std::string mode = links_.chores->pluginSessionMode();
    const bool working = status == AgentActivity::working || status == AgentActivity::workingBackground;
    if (mode != "merge" || !working || !store_.contains(parentKey))
        return;
    store_.update({parentKey}, [&](const std::string&, SessionSnapshot& parent) {
        parent.closedSubagentIds.erase(childId);
        if (!parent.subagents.contains(childId))
            parent.subagents.emplace(childId, SubagentState(childId, agentType, links_.clock));
    });
    store_.statusInput(StatusInput::childTaskWorked(childId), parentKey);
}

std::optional<HookEvent> ClaudeChildChannel::foldedEvent(const HookEvent& event) {
    if (!isLocalClaudeEvent(event) || StatusDriverRouting::isFoldedChild(event))
        return std::nullopt;
    if (!isChildSessionId(event.sessionId))
        return std::nullopt;
    const std::string& childId = *event.sessionId;
    const std::string mode = links_.chores->pluginSessionMode();
    // A child that already has a card folds only when the mode is re-applied to it, and never while it asks;
    // an orphan's card goes on looking for its parent.
    if (store_.contains(childId) && !stores_.orphanChildTasks.contains(childId)) {
        if (!stores_.cardsAwaitingFold.contains(childId) || !isFoldingMode(mode) || cardIsAsking(childId))
            return std::nullopt;
    }
    if (!isFoldingMode(mode))
        return std::nullopt;
    const bool hide = mode == "hide";
    if (const auto fold = stores_.foldedChildren.find(childId);
        fold != stores_.foldedChildren.end() && store_.contains(fold->second.parentKey))
        return foldedChildEvent(event, fold->second.parentKey, childId, "claude --bg", hide);
    const auto pid = hookProcessId(event);
    if (!pid)
        return std::nullopt;
    const ClaudePrintChildVerdict verdict = printChildLink(*pid, &event);
    if (verdict.kind == ClaudePrintChildVerdict::Kind::unlinked) {
        stores_.cardsAwaitingFold.erase(childId);
        return std::nullopt;
    }
    if (verdict.kind == ClaudePrintChildVerdict::Kind::orphan) {
        stores_.cardsAwaitingFold.erase(childId);
        markOrphan(childId, verdict.parentSessionID);
        return std::nullopt;
    }
    std::optional<std::string> profile;
    if (const JSONValue* folder = jsonMember(event.rawJSON, "_claude_config_dir");
        folder && folder->is_string())
        profile = folderProfile(folder->get<std::string>());
    const auto parentKey =
        parentCard(verdict.parent->sessionID, verdict.parent->process, profile, std::nullopt);
    if (!parentKey || *parentKey == childId) {
        stores_.cardsAwaitingFold.erase(childId);
        markOrphan(childId, verdict.parent->sessionID);
        return std::nullopt;
    }
    if (stores_.cardsAwaitingFold.contains(childId))
        foldChildCard(childId, *parentKey, "claude -p");
    return foldedChildEvent(event, *parentKey, childId, "claude -p", hide);
}

bool ClaudeChildChannel::hookProcessIsBackgroundJob(std::int32_t pid) {
    auto& memos = stores_.backgroundJobProcesses;
    const auto live = facts_.live(pid);
    if (!live) {
        memos.erase(pid);
        return false;
    }
    if (const auto memo = memos.find(pid); memo != memos.end() && memo->second.process == *live)
        return memo->second.background;
    bool background = false;
    bool spareBorn = false;
    if (const auto environment = facts_.environment(pid)) {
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

std::optional<HookEvent> ClaudeChildChannel::parkedJobFoldedEvent(const HookEvent& event) {
    if (!isLocalClaudeEvent(event) || StatusDriverRouting::isFoldedChild(event) ||
        !isChildSessionId(event.sessionId))
        return std::nullopt;
    const std::string& sessionId = *event.sessionId;
    if (stores_.foldedChildren.contains(sessionId))
        return std::nullopt;
    const auto pid = hookProcessId(event);
    if (!pid)
        return std::nullopt;
    if (const SessionSnapshot* own = store_.card(sessionId); own && own->cliPid == *pid) {
        const auto memo = stores_.backgroundJobProcesses.find(*pid);
        if (memo == stores_.backgroundJobProcesses.end() || !memo->second.background)
            return std::nullopt;
    }
    if (!isFoldingMode(links_.chores->pluginSessionMode()))
        return std::nullopt;
    if (!hookProcessIsBackgroundJob(*pid))
        return std::nullopt;
    if (stores_.backgroundJobProcesses.at(*pid).notParked) {
        // A job known not to be parked reads the registry again only for what could park it.
        const std::string name = EventNormalizer::normalize(event.eventName);
        if (name != "PermissionRequest" && name != "Notification")
            return std::nullopt;
    }
    const auto profile = eventProfile(event);
    if (!profile)
        return std::nullopt;
    std::vector<std::string> ownCards;
    for (const auto& [key, card] : store_.cards()) {
        if (card.source != "claude" || card.isRemote())
            continue;
        const auto& identity = card.claudeAgentListIdentity;
        if (key == sessionId ||
            (identity && identity->sessionID == sessionId && identity->profile == *profile))
            ownCards.push_back(key);
    }
    if (std::ranges::any_of(ownCards, [&](const std::string& key) { return cardIsAsking(key); }))
        return std::nullopt;
    const auto registry = readSessionRegistry(*profile);
    if (!registry)
        return std::nullopt;
    const ClaudeChildLink::ParkedJobReading reading =
        ClaudeChildLink::parkedJobReading(*pid, sessionId, *registry, facts_);
    if (reading.kind == ClaudeChildLink::ParkedJobReading::Kind::notParked)
        stores_.backgroundJobProcesses.at(*pid).notParked = true;
    if (reading.kind != ClaudeChildLink::ParkedJobReading::Kind::parked)
        return std::nullopt;
    const ClaudeChildLink::Parent& parent = *reading.parent;
    const auto parentKey = parentCard(parent.sessionID, parent.process, profile, std::nullopt);
    if (!parentKey || *parentKey == sessionId || std::ranges::find(ownCards, *parentKey) != ownCards.end())
        return std::nullopt;

    const bool hide = links_.chores->pluginSessionMode() == "hide";
    stores_.parkedJobLinks[*profile + std::string(1, '\0') + *reading.jobID] = parent;
    stores_.foldedChildren[sessionId] = ClaudeChildFoldPass::Fold{*profile, *parentKey, !hide};
    for (const auto& key : ownCards) {
        store_.remove(key, StatusRemovalReason::cardWithdrawn);
        markOrphan(key, std::nullopt);
    }
    return foldedChildEvent(event, *parentKey, sessionId, "claude --bg", hide);
}

ClaudeParkedJobVerdict ClaudeChildChannel::parkedJobVerdict(const ClaudeAgentList::Record& record,
                                                            const std::string& profile,
                                                            const std::vector<std::string>& existing,
                                                            ClaudeChildFoldPass& pass) {
    if (record.kind != "background" || !record.backgroundID)
        return ClaudeParkedJobVerdict::unlinked();
    const std::string& jobID = *record.backgroundID;
    const std::string childKey = record.sessionID ? *record.sessionID : "claude-bg:" + jobID;
    const std::string childPrompt = SessionSnapshot::childTaskPromptId(childKey);

    std::optional<std::string> askingParent;
    for (const auto& [key, card] : store_.cards())
        if (std::ranges::any_of(card.openPrompts, [&](const OpenPrompt& prompt) {
                return prompt.id == childPrompt && prompt.origin == PromptOrigin::childTask;
            })) {
            askingParent = key;
            break;
        }
    const bool folding = isFoldingMode(links_.chores->pluginSessionMode());
    // Outside the folding modes a job folds only onto the card already holding its question.
    if (!folding && !askingParent)
        return ClaudeParkedJobVerdict::unlinked();

    auto& links = stores_.parkedJobLinks;
    const std::string linkKey = profile + std::string(1, '\0') + jobID;
    const auto& live = facts_.live;
    std::optional<ClaudeChildLink::Parent> parent;
    if (pass.registry)
        parent =
            ClaudeChildLink::parkedJobParent(jobID, record.pid, record.startedAt, *pass.registry, facts_);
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

    const auto parentKey = parentCard(parent->sessionID, parent->process, profile, pass.censusSessionIDs);
    if (!parentKey || std::ranges::find(existing, *parentKey) != existing.end() ||
        (!folding && parentKey != askingParent))
        return ClaudeParkedJobVerdict::unlinked();
    if (std::ranges::any_of(existing, [&](const std::string& key) { return cardIsAsking(key); }))
        return ClaudeParkedJobVerdict::unlinked();
    for (const auto& key : existing)
        store_.remove(key, StatusRemovalReason::cardWithdrawn);

    // A question of the job already queued on the parent counts there; the census adds no second one.
    const bool queued = links_.asks->holdsFoldedAsk(childKey);
    const bool working = record.activity == ClaudeAgentList::Activity::working;
    const bool waiting = record.activity == ClaudeAgentList::Activity::waiting;
    const bool rail = links_.chores->pluginSessionMode() != "hide" && (working || waiting);
    pass.folds[childKey] = ClaudeChildFoldPass::Fold{pass.profile, *parentKey, rail};
    ChildTaskObservation& observation = pass.observations[*parentKey];
    if (working)
        observation.working = true;
    if (waiting && !queued)
        observation.waiting.insert(childPrompt);
    return ClaudeParkedJobVerdict::folded();
}

bool ClaudeChildChannel::agentViewSpareEvent(const HookEvent& event) {
    if (!isLocalClaudeEvent(event) || !isChildSessionId(event.sessionId) || store_.contains(*event.sessionId))
        return false;
    if (EventNormalizer::normalize(event.eventName) == "UserPromptSubmit")
        return false;
    const auto pid = hookProcessId(event);
    if (!pid || !hookProcessIsBackgroundJob(*pid))
        return false;
    const auto memo = stores_.backgroundJobProcesses.find(*pid);
    if (memo == stores_.backgroundJobProcesses.end() || !memo->second.spareBorn)
        return false;
    const auto profile = eventProfile(event);
    if (!profile)
        return false;
    const auto registry = readSessionRegistry(*profile);
    return registry && ClaudeChildLink::isUnclaimedSpare(*pid, event.sessionId, *registry);
}

void ClaudeChildChannel::foldedEventDoor(const HookEvent& event) {
    const std::string asker = StatusDriverRouting::foldedAsker(event).value_or("");
    const std::string agentId = event.agentId.value_or("");
    // An event of the child's own subagent: it belongs to the child, but its end is not the child's.
    const bool fromHelper = !agentId.empty() && !asker.empty() && agentId != asker;
    if (fromHelper)
        noteFoldedChildHelper(agentId, asker);
    if (links_.chores->pluginSessionMode() != "hide")
        links_.eventDoor(event);
    const std::string name = EventNormalizer::normalize(event.eventName);
    if ((name == "Stop" || name == "SessionEnd") && event.sessionId && store_.contains(*event.sessionId) &&
        !(!agentId.empty() && agentId != asker))
        store_.statusInput(StatusInput::childTaskEnded(asker), *event.sessionId);
}

std::optional<std::vector<ClaudeChildLink::RegistryEntry>>
ClaudeChildChannel::passRegistry(const ClaudeAgentList::Snapshot& snapshot,
                                 const std::string& profile) const {
    if (std::ranges::none_of(snapshot.records, [](const ClaudeAgentList::Record& record) {
            return record.kind == "background";
        }))
        return std::nullopt;
    const std::string mode = links_.chores->pluginSessionMode();
    if (mode != "merge" && mode != "hide") {
        // Apart from the folding modes only a parked child's question on a card needs the registry.
        const bool childAsks = std::ranges::any_of(store_.cards(), [](const auto& entry) {
            return std::ranges::any_of(entry.second.openPrompts, [](const OpenPrompt& prompt) {
                return prompt.origin == PromptOrigin::childTask;
            });
        });
        if (!childAsks)
            return std::nullopt;
    }
    return readSessionRegistry(profile);
}

void ClaudeChildChannel::finishFoldPass(const ClaudeChildFoldPass& pass, TimePoint now) {
    std::map<std::string, ClaudeChildFoldPass::Fold> old;
    for (const auto& [child, fold] : stores_.foldedChildren)
        if (fold.profile == pass.profile)
            old.emplace(child, fold);

    // The rows that leave their parents and the rows of the pass, by parent, written in one change.
    std::map<std::string, std::vector<std::string>> leaving;
    for (const auto& [child, fold] : old) {
        const auto kept = pass.folds.find(child);
        if (!fold.rail || (kept != pass.folds.end() && kept->second == fold))
            continue;
        const SessionSnapshot* parent = store_.card(fold.parentKey);
        if (parent && parent->subagents.contains(child))
            leaving[fold.parentKey].push_back(child);
    }
    std::map<std::string, std::vector<std::string>> railed;
    for (const auto& [child, fold] : pass.folds)
        if (fold.rail && store_.contains(fold.parentKey))
            railed[fold.parentKey].push_back(child);
    std::set<std::string> parents;
    for (const auto& [parent, rows] : leaving)
        parents.insert(parent);
    for (const auto& [parent, rows] : railed)
        parents.insert(parent);
    store_.update(parents, [&](const std::string& key, SessionSnapshot& parent) {
        auto& rows = parent.subagents;
        if (const auto gone = leaving.find(key); gone != leaving.end())
            for (const std::string& child : gone->second)
                rows.erase(child);
        if (const auto kept = railed.find(key); kept != railed.end())
            for (const std::string& child : kept->second) {
                if (const auto row = rows.find(child); row != rows.end()) {
                    row->second.lastActivity = now;
                    row->second.lastEventAt = now;
                } else {
                    rows.emplace(child, SubagentState(child, "claude --bg", links_.clock));
                }
            }
    });

    std::erase_if(stores_.foldedChildren,
                  [&](const auto& entry) { return entry.second.profile == pass.profile; });
    for (const auto& [child, fold] : pass.folds)
        stores_.foldedChildren[child] = fold;

    // The parents to tell: those the pass saw, those that held a fold, and every Claude card still showing a
    // parked question of a child that is no longer folded.
    std::set<std::string> informed;
    for (const auto& [parent, observation] : pass.observations)
        informed.insert(parent);
    for (const auto& [child, fold] : old)
        informed.insert(fold.parentKey);
    std::set<std::string> foldedPrompts;
    for (const auto& [child, fold] : stores_.foldedChildren)
        foldedPrompts.insert(SessionSnapshot::childTaskPromptId(child));
    for (const auto& [key, card] : store_.cards()) {
        if (card.source != "claude")
            continue;
        if (std::ranges::any_of(card.openPrompts, [&](const OpenPrompt& prompt) {
                return prompt.origin == PromptOrigin::childTask && !foldedPrompts.contains(prompt.id);
            }))
            informed.insert(key);
    }
    for (const auto& key : informed) {
        if (!store_.contains(key))
            continue;
        const auto seen = pass.observations.find(key);
        store_.statusInput(StatusInput::childTasksObserved(
                               seen == pass.observations.end() ? ChildTaskObservation{} : seen->second),
                           key);
    }

    const std::size_t orphansBefore = stores_.orphanChildTasks.size();
    std::erase_if(stores_.orphanChildTasks, [&](const auto& entry) { return !store_.contains(entry.first); });
    if (stores_.orphanChildTasks.size() != orphansBefore)
        store_.notice(AppStateField::claudeOrphanChildTasks);

    const auto& live = facts_.live;
    const auto stillTheSame = [&](const ClaudeChildLink::ProcessGeneration& process) {
        return live(process.pid) == process;
    };
    std::erase_if(stores_.printChildLinks,
                  [&](const auto& entry) { return !stillTheSame(entry.second.child); });
    links_.execChildren->pruneChildLinks();
    std::erase_if(stores_.backgroundJobProcesses,
                  [&](const auto& entry) { return !stillTheSame(entry.second.process); });
    std::erase_if(stores_.parkedJobLinks,
                  [&](const auto& entry) { return !stillTheSame(entry.second.child); });
}

void ClaudeChildChannel::withdrawFolds(const std::optional<std::string>& profile) {
    std::set<std::string> profiles;
    if (profile)
        profiles.insert(*profile);
    else
        for (const auto& [child, fold] : stores_.foldedChildren)
            profiles.insert(fold.profile);
    const TimePoint now = links_.censusNow();
    for (const auto& each : profiles) {
        ClaudeChildFoldPass empty;
        empty.profile = each;
        finishFoldPass(empty, now);
    }
    if (profile)
        return;
    stores_.parkedJobLinks.clear();
    stores_.backgroundJobProcesses.clear();
    if (!stores_.orphanChildTasks.empty()) {
        stores_.orphanChildTasks.clear();
        store_.notice(AppStateField::claudeOrphanChildTasks);
    }
}

void ClaudeChildChannel::noteFoldedChildHelper(const std::string& rowId, const std::string& childId) {
    auto& helpers = stores_.foldedChildHelpers;
    if (!helpers.contains(rowId) && helpers.size() >= foldedChildHelperBound) {
        std::erase_if(helpers, [&](const auto& entry) {
            for (const auto& [key, card] : store_.cards())
                if (card.subagents.contains(entry.first))
                    return false;
            return true;
        });
    }
    helpers[rowId] = childId;
}

const std::set<std::string>& ClaudeChildChannel::hookedChildAgentTypes() {
    static const std::set<std::string> types{"claude -p", "codex exec"};
    return types;
}

bool ClaudeChildChannel::applyModeToKnownSessions() {
    links_.execChildren->markCardsForCheck();
    const std::string mode = links_.chores->pluginSessionMode();
    if (mode != "merge" && mode != "hide") {
        stores_.cardsAwaitingFold.clear();
        return reconcileSeparatedRows(std::nullopt);
    }
    bool changed = false;
    if (mode == "hide")
        changed = withdrawChildRows(false, [](const std::string&, const std::string&) { return true; });
    std::erase_if(stores_.cardsAwaitingFold, [&](const std::string& key) { return !store_.contains(key); });

    // The keys first: folding removes cards while the walk goes on.
    std::vector<std::string> keys;
    keys.reserve(store_.cards().size());
    for (const auto& [key, card] : store_.cards())
        keys.push_back(key);
    const std::string homeDir = VidavHome::current().standardizedPath;
    for (const std::string& key : keys) {
        const SessionSnapshot* found = store_.card(key);
        if (!found)
            continue;
        const SessionSnapshot& card = *found;
        // Cheap refusals before any process query.
        if (card.source != "claude" || card.isRemote() || card.isTombstone || card.exitSealed ||
            card.archived || card.manuallyDone || card.claudeAgentListOnly ||
            stores_.orphanChildTasks.contains(key))
            continue;
        if (!card.cliPid || *card.cliPid <= 1 || !card.cliStartTime)
            continue;
        const ClaudeChildLink::ProcessGeneration recorded{*card.cliPid, card.cliStartTime};
        if (facts_.live(*card.cliPid) != recorded)
            continue;
        const std::optional<std::string> profile = ClaudeConfigPaths::listProfile(card.claudeStore, homeDir);
        const ClaudePrintChildVerdict verdict = printChildLink(*card.cliPid, nullptr);
        switch (verdict.kind) {
        case ClaudePrintChildVerdict::Kind::unlinked:
            break;
        case ClaudePrintChildVerdict::Kind::orphan:
            markOrphan(key, verdict.parentSessionID);
            changed = true;
            break;
        case ClaudePrintChildVerdict::Kind::linked: {
            const auto parentKey =
                parentCard(verdict.parent->sessionID, verdict.parent->process, profile, std::nullopt);
            if (!parentKey || *parentKey == key) {
                markOrphan(key, verdict.parent->sessionID);
                changed = true;
            } else if (cardIsAsking(key)) {
                // Folded at the child's next event once its ask is answered.
                stores_.cardsAwaitingFold.insert(key);
            } else {
                foldChildCard(key, *parentKey, "claude -p");
                changed = true;
            }
            break;
        }
        }
    }
    return changed;
}

bool ClaudeChildChannel::withdrawChildRows(bool settling, const RowWithdrawal& withdraw) {
    const auto& hooked = hookedChildAgentTypes();
    auto& helpers = stores_.foldedChildHelpers;
    std::vector<std::string> parents;
    for (const auto& [key, card] : store_.cards()) {
        if (card.source != "claude")
            continue;
        if (std::ranges::any_of(card.subagents, [&](const auto& row) {
                return hooked.contains(row.second.agentType) || helpers.contains(row.first);
            }))
            parents.push_back(key);
    }
    bool withdrew = false;
    for (const std::string& parentKey : parents) {
        const SessionSnapshot* parent = store_.card(parentKey);
        if (!parent)
            continue;
        std::vector<std::string> hookedRows;
        std::vector<std::string> helperRows;
        for (const auto& [rowId, row] : parent->subagents) {
            if (hooked.contains(row.agentType)) {
                if (withdraw(parentKey, rowId))
                    hookedRows.push_back(rowId);
            } else if (const auto helper = helpers.find(rowId); helper != helpers.end()) {
                if (withdraw(parentKey, helper->second))
                    helperRows.push_back(rowId);
            }
        }
        if (hookedRows.empty() && helperRows.empty())
            continue;
        store_.update({parentKey}, [&](const std::string&, SessionSnapshot& card) {
            auto& rows = card.subagents;
            for (const std::string& rowId : hookedRows)
                rows.erase(rowId);
            for (const std::string& rowId : helperRows)
                rows.erase(rowId);
        });
        for (const std::string& rowId : helperRows)
            helpers.erase(rowId);
        if (const SessionSnapshot* still = store_.card(parentKey); still && still->subagents.empty())
            SubagentRows::clearAgentLine(store_, parentKey);
        if (settling)
            for (const std::string& rowId : hookedRows) // the map keeps them ascending
                store_.statusInput(StatusInput::childTaskEnded(rowId), parentKey);
        withdrew = true;
    }
    return withdrew;
}

bool ClaudeChildChannel::reconcileSeparatedRows(const std::optional<std::string>& endedSession) {
    if (links_.chores->pluginSessionMode() != "separate")
        return false;
    const auto separated = [&](const std::string& parentKey, const std::string& childId) {
        if (endedSession && childId == *endedSession)
            return true;
        const std::optional<std::string> own = links_.chores->findCard(childId);
        if (own.has_value() && own.value() != parentKey)
            return true; // it shows as a card of its own
        return links_.execChildren->isSeparatedEphemeral(parentKey, childId);
    };
    bool changed = withdrawChildRows(true, separated);

    std::vector<std::string> parents;
    for (const auto& [key, card] : store_.cards())
        if (card.source == "claude" && !card.childTaskEpisodeChildren.empty())
            parents.push_back(key);
    for (const std::string& parentKey : parents) {
        const SessionSnapshot* parent = store_.card(parentKey);
        if (!parent)
            continue;
        std::vector<std::string> ended;
        for (const std::string& child : parent->childTaskEpisodeChildren)
            if (separated(parentKey, child))
                ended.push_back(child);
        for (const std::string& child : ended) // the set keeps them ascending
            store_.statusInput(StatusInput::childTaskEnded(child), parentKey);
        changed |= !ended.empty();
    }
    return changed;
}

} // namespace vidav
