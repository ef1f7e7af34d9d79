#include "Vidav/Discovery/DiscoveryChannel.h"

#include "Vidav/ClaudeCensus/DiscoveredFinds.h"
#include "Vidav/Discovery/CodexFinds.h"
#include "Vidav/Discovery/DiscoveryMergeRules.h"
#include "Vidav/Discovery/ProcessTracking.h"
#include "Vidav/Discovery/ReturningStamps.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "Vidav/Subsessions/CardFocus.h"
#include "Vidav/Subsessions/SubsessionPass.h"
#include "Vidav/Subsessions/TranscriptFollowing.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/Text.h"

#include <csignal>
#include <utility>

namespace vidav {
namespace {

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

DiscoveryChannel::DiscoveryChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

void DiscoveryChannel::integrate(std::vector<DiscoveredSession> batch) {
    std::set<std::string> rootsAtWork;
    for (const DiscoveredSession& find : batch)
        if (find.codexRootThreadId)
            rootsAtWork.insert(*find.codexRootThreadId);

    bool changed = false;
    for (DiscoveredSession& find : batch) {
        const std::string ownId = find.sessionId;
        if (auto censusKey = links_.census->discoveredKey(find))
            find.sessionId = std::move(*censusKey);
        if (links_.archive->archiveHoldsBack(find, rootsAtWork))
            continue;
        if (find.catalogueParentFor) {
            // A subagent thread from the catalogue is a card of its own only while its parent has none.
            const std::string mode = links_.chores->pluginSessionMode();
            if (mode != "merge" && mode != "hide")
                continue;
            if (links_.chores->findCard(find.sessionId))
                continue;
            if (links_.subagents->discoveredFoldTarget(*find.catalogueParentFor))
                continue;
        }
        if (links_.claudeChildren->discoveredChildFolds(find) ||
            links_.execChildren->discoveredChildFolds(find))
            continue;
        if (links_.subagents->routeDiscovered(find)) {
            changed = true;
            continue;
        }

        const std::string& id = find.sessionId;
        if (store_.contains(id)) {
            changed |= fillMatched(find, id, ownId, true);
            continue;
        }

        std::optional<std::string> key = DiscoveryMergeRules::codexAppCardKey(store_.cards(), find);
        // A subagent thread left to be a card runs in its parent's folder, often in its parent's process:
        // the parent's card would take it over and then refuse it as another session's, and the subagent
        // would never show.
        const bool subagentThread = find.parentSessionId && !find.parentSessionId->empty();
        if (!key && !find.cwd.empty() && !subagentThread) {
            static const std::set<std::string> none;
            const std::set<std::string>& running = links_.runningApplications != nullptr
                                                       ? links_.runningApplications->bundleIdentifiers()
                                                       : none;
            for (const auto& [cardKey, card] : store_.cards())
                if (DiscoveryMergeRules::mayTakeOver(card, find, running)) {
                    key = cardKey;
                    break;
                }
        }
        if (!key) {
            createCard(find);
            changed = true;
            continue;
        }

        const SessionSnapshot& card = *store_.card(*key);
        // A card that stands for another session of the same agent and folder is not this find's, unless it
        // is a desktop-app card that may take it.
        if (id != *key && card.providerSessionId != id &&
            !(card.isNativeAppMode() && DiscoveryMergeRules::mayFoldDiscoveredIntoNativeAppCard(
                                            card.source, card.providerSessionId, id))) {
            links_.chores->log(StateChores::stateCategory,
                               std::string("discovery identity refused existing=") + *key +
                                   " discovered=" + id);
            continue;
        }
        changed |= fillMatched(find, *key, id, false);
    }

    // Each pass runs, whatever the ones before answered.
    bool passesChanged = false;
    for (SubsessionPass* pass : links_.passes)
        passesChanged |= pass->runSubsessionPass();
    if (changed || passesChanged) {
        if (!links_.focus->activeSessionId() && !store_.cards().empty())
            links_.focus->setActiveSessionId(store_.cards().begin()->first);
        links_.chores->scheduleSave();
    }
    links_.chores->refreshDerivedState(links_.clock());
}

bool DiscoveryChannel::fillMatched(const DiscoveredSession& find, const std::string& key,
                                   const std::string& titleId, bool withEntrypoint) {
    const auto owningProcess = links_.processes->recordedProcessIdentity(key);
    // Each is called, whatever the one before answered.
    bool changed = adoptProcess(find, key);
    changed |= fill(find, key, owningProcess, withEntrypoint);
    changed |= fillCodexParentThread(find, key);
    links_.transcripts->attachIfNeeded(key);
    links_.processes->tryMonitorSession(key);
    links_.titles->refresh(key, titleId, false);
    changed |= fillCodexCatalogueTitle(find.catalogueName, key);
    return changed;
}

void DiscoveryChannel::createCard(const DiscoveredSession& find) {
    SessionSnapshot card(find.modifiedAt, links_.clock);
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
    store_.upsert(id, card, [](SessionSnapshot&) {});

    links_.returning->stamp(id, std::nullopt);
    links_.titles->refresh(id, id, true);
    fillCodexCatalogueTitle(find.catalogueName, id);
    links_.processes->tryMonitorSession(id);
    if (find.seedsTurnInProgress)
        links_.startTurn(id);
    links_.transcripts->attachIfNeeded(id);
}

bool DiscoveryChannel::adoptProcess(const DiscoveredSession& find, const std::string& key) {
    if (!find.pid || *find.pid < 1)
        return false;
    if (const auto own = links_.processes->resolvedSessionProcessIdentity(key); own && own->isLive())
        return false;
    if (!discoveredProcessRuns(*find.pid))
        return false;
    const ProcessIdentity candidate{*find.pid, ProcessInfo::startTime(*find.pid)};
    const bool isCodexApp = links_.processes->discoveredIsCodexApp(candidate.pid, key);
    const SessionSnapshot* card = store_.card(key);
    const bool allowed = card != nullptr
                             ? DiscoveryMergeRules::mayAdoptDiscoveredProcess(*card, key, isCodexApp)
                             : DiscoveryMergeRules::mayAdoptDiscoveredProcess(
                                   SessionSnapshot(links_.clock(), links_.clock), key, isCodexApp);
    if (!allowed)
        return false;
    links_.processes->setSessionProcessIdentity(candidate, key);
    return true;
}

bool DiscoveryChannel::fill(const DiscoveredSession& find, const std::string& key,
                            const std::optional<ProcessIdentity>& owningProcess, bool withEntrypoint) {
    // Each is called, whatever the one before answered.
    bool changed = links_.owners->stampCodexAppBundleFromOwningProcess(key, owningProcess);
    changed |=
        links_.owners->applyInheritedEnvironment(key, owningProcess, find.pid, find.inheritedEnvironment);
    changed |= backfillMessages(key, find);

    const SessionSnapshot* card = store_.card(key);
    const bool fillsModel = (!card || !card->model) && find.model && !find.model->empty();
    // The find's folder wins over the card's.
    const bool fillsFolder = !find.cwd.empty() && (!card || card->cwd != find.cwd);
    const bool fillsTranscript =
        find.transcriptPath && (!card || card->transcriptPath != find.transcriptPath);
    const bool fillsEntrypoint = withEntrypoint && find.entrypoint && (!card || !card->entrypoint);
    if (!fillsModel && !fillsFolder && !fillsTranscript && !fillsEntrypoint)
        return changed;
    store_.update({key}, [&](const std::string&, SessionSnapshot& filled) {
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

bool DiscoveryChannel::backfillMessages(const std::string& key, const DiscoveredSession& find) {
    const SessionSnapshot* card = store_.card(key);
    if (card == nullptr || find.recentMessages.empty())
        return false;
    auto merged = DiscoveryMergeRules::reconcileRecentMessages(card->recentMessages, find.recentMessages);
    if (!merged)
        return false;
    const auto lastUser = lastDiscoveredLine(find.recentMessages, true);
    const auto lastReply = lastDiscoveredLine(find.recentMessages, false);
    store_.update({key}, [&](const std::string&, SessionSnapshot& filled) {
        filled.recentMessages = std::move(*merged);
        if (lastUser)
            filled.lastUserPrompt = lastUser;
        if (lastReply)
            filled.lastAssistantMessage = lastReply;
    });
    return true;
}

void DiscoveryChannel::carryUserMarks(const SessionSnapshot& old, const std::string& to) {
    const SessionSnapshot* found = store_.card(to);
    if (found == nullptr)
        return;
    // Read once: each mark is judged by the card as it was before any of them was applied.
    const bool parked = found->parked;
    const bool archived = found->archived;
    const bool resting = found->manualRestPhase.has_value();
    const bool done = found->manuallyDone;
    if (old.parked && !parked)
        store_.statusInput(StatusInput::sessionParked(), to);
    if (old.archived && !archived) {
        store_.statusInput(StatusInput::sessionArchived(), to);
        const SessionSnapshot* now = store_.card(to);
        if (old.archivedAt && now != nullptr && now->archived)
            store_.update(
                {to}, [&](const std::string&, SessionSnapshot& card) { card.archivedAt = old.archivedAt; });
    }
    if (old.manualRestPhase && !resting)
        store_.statusInput(StatusInput::restMoved(*old.manualRestPhase), to);
    if (old.manuallyDone && !done)
        store_.update({to}, [](const std::string&, SessionSnapshot& card) { card.manuallyDone = true; });
}

bool DiscoveryChannel::fillCodexParentThread(const DiscoveredSession& find, const std::string& key) {
    const auto parent = DiscoveryMergeRules::codexParentThread(find);
    const SessionSnapshot* card = store_.card(key);
    if (!parent || card == nullptr || card->source != "codex" || card->codexParentThreadId ||
        card->providerSessionId == parent)
        return false;
    store_.update({key},
                  [&](const std::string&, SessionSnapshot& filled) { filled.codexParentThreadId = parent; });
    return true;
}

bool DiscoveryChannel::fillCodexCatalogueTitle(const std::optional<std::string>& title,
                                               const std::string& key) {
    const auto text = title ? trimmedNonEmpty(*title) : std::nullopt;
    const SessionSnapshot* card = store_.card(key);
    if (!text || card == nullptr || card->source != "codex" || card->sessionTitle)
        return false;
    store_.update({key}, [&](const std::string&, SessionSnapshot& titled) {
        titled.sessionTitle = text;
        titled.sessionTitleSource = SessionTitleSource::codexAppServerThreadName;
    });
    return true;
}

} // namespace vidav
