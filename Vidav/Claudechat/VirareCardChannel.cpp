#include "Vidav/Claudechat/VirareCardChannel.h"

#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Claudechat/AppCardSignals.h"
#include "Vidav/Claudechat/CloudTaskReads.h"
#include "Vidav/Claudechat/FoundSessionMerge.h"
#include "Vidav/Claudechat/VirareAskSound.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <algorithm>
#include <utility>

namespace vidav {

namespace {

bool virareCardWorks(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

/// A card of a local session: neither the machine's nor a cloud task's.
bool isLocalSessionCard(const std::string& id, const SessionSnapshot& card) {
    return card.source == "virare" && id != AppCardKeys::virareMachineCardId &&
           !VirareCloudTask::isCardId(id);
}

DiscoveredSession virareFind(const std::string& cardId, TimePoint modifiedAt) {
    DiscoveredSession find;
    find.sessionId = cardId;
    find.cwd = "";
    find.modifiedAt = modifiedAt;
    find.source = "virare";
    return find;
}

VirareAuditDerivedState stateOf(VirareAuditActivity activity, std::optional<std::string> model = {}) {
    return VirareAuditDerivedState{std::move(activity), std::move(model), false, std::nullopt};
}

} // namespace

VirareCardChannel::VirareCardChannel(CardStore& store, std::shared_ptr<const VirareAuditProbe> probe,
                                     Links links)
    : store_(store), probe_(std::move(probe)), links_(std::move(links)),
      virareCards_(store_.defineSourceKind("virare")) {}

VirareAskApplication VirareCardChannel::applyState(const VirareAuditDerivedState& state,
                                                   const std::string& cardId,
                                                   const std::optional<VirareSessionSidecar>& sidecar) {
    const SessionSnapshot* stored = store_.card(cardId);
    if (!stored)
        return VirareAskApplication::noCard;
    SessionSnapshot card = *stored;
    const AgentActivity before = card.status;
    const TimePoint now = links_.clock();
    const StatusEngine& engine = *links_.engine;
    card.virareAuditDriven = true;
    if (state.model)
        card.model = state.model;
    if (sidecar) {
        card.virareTitle = sidecar->title;
        card.virareFolderPaths = sidecar->userSelectedFolders.value_or(std::vector<std::string>{});
        if (!card.model && sidecar->model)
            card.model = sidecar->model;
    }
    // The engine's side effects are not carried out: the card has no process or hook to tell.
    const auto resolvePrompts = [&](std::optional<PromptKind> keeping) {
        std::vector<std::string> ids;
        for (const OpenPrompt& prompt : card.openPrompts)
            if (prompt.kind != keeping)
                ids.push_back(prompt.id);
        for (const std::string& id : ids)
            (void)engine.apply(StatusInput::promptResolved(id), card);
    };
    const auto endEpisode = [&] {
        chimedAskKinds_.erase(cardId);
        resolvePrompts(std::nullopt);
        card.virarePendingToolName.reset();
        card.virareQuestionHeader.reset();
    };

    VirareAskApplication result = VirareAskApplication::noAsk;
    if (const auto* needsYou = state.activity.as<VirareAuditActivity::NeedsYou>()) {
        result = VirareAskApplication::knownAsk;
        if (!card.needsYouDismissLatch) {
            const bool newKind = chimedAskKinds_[cardId].insert(needsYou->kind).second;
            resolvePrompts(needsYou->kind);
            card.virarePendingToolName = needsYou->toolName;
            card.virareQuestionHeader = state.pendingQuestionHeader;
            (void)engine.apply(
                StatusInput::promptOpened(OpenPrompt{SessionSnapshot::legacyPromptId(needsYou->kind, cardId),
                                                     needsYou->kind, PromptOrigin::socket, now}),
                card);
            card.lastActivity = now;
            if (newKind && before != AgentActivity::needsInput)
                result = VirareAskApplication::newAsk;
        }
    } else if (const auto* idle = state.activity.as<VirareAuditActivity::Idle>()) {
        endEpisode();
        engine.applyTurnEnd(card, idle->interrupted);
    } else if (state.activity.as<VirareAuditActivity::Working>()) {
        endEpisode();
        engine.applyTurnStart(card, true);
        card.lastActivity = now;
    } else {
        endEpisode();
        if (card.needsYouDismissLatch &&
            (card.status == AgentActivity::needsInput || card.status == AgentActivity::finishedFlare ||
             card.status == AgentActivity::idle))
            engine.applyTurnEnd(card, false);
        (void)engine.apply(StatusInput::observationEnded(), card);
    }
    if (state.sawRateLimit)
        card.lastTailError = TailErrorRecord{.reason = std::string(rateLimitedReason),
                                             .isRateLimit = true,
                                             .recoveryHint = std::nullopt,
                                             .sentence = std::nullopt,
                                             .window = std::nullopt,
                                             .occurredAt = now};
    else
        card.lastTailError.reset();

    store_.update({cardId}, [&](const std::string&, SessionSnapshot& target) { target = std::move(card); });
    links_.chores->refreshDerivedState(now);
    links_.appCards->noteTurnEnded(cardId, before);
    return result;
}

void VirareCardChannel::announce(const std::string& cardId, PromptKind kind) {
    links_.virareAsk->playVirareAsk();
    links_.appCards->autoOpenForAsk(cardId, kind, links_.chores->defaultFrontmostTest());
}

void VirareCardChannel::removeCard(const std::string& cardId) {
    store_.remove(cardId, StatusRemovalReason::sessionEnded);
    chimedAskKinds_.erase(cardId);
}

int VirareCardChannel::integrateAuditSessions(bool vmOpen) {
    const TimePoint now = links_.clock();
    std::set<std::string> live;
    std::vector<VirareAuditSessionHandle> handles;
    if (vmOpen && probe_)
        handles = probe_->liveAuditSessions(now);
    std::ranges::stable_sort(handles, {}, &VirareAuditSessionHandle::sessionUUID);
    for (const VirareAuditSessionHandle& handle : handles) {
        std::string id("virare:");
        id.append(handle.sessionUUID);
        const bool existed = store_.contains(id);
        const bool quiet = links_.clock() - handle.modifiedAt > quietWorking;
        std::optional<VirareAuditDerivedState> state =
            VirareAuditState::derive(handle.auditPath, VirareAuditState::tailWindowBytes);
        if (!state) {
            if (!existed)
                continue;
            live.insert(id);
            if (const SessionSnapshot* card = store_.card(id); card && virareCardWorks(card->status) && quiet)
                (void)applyState(stateOf(VirareAuditActivity::idle(true)), id, std::nullopt);
            continue;
        }
        const std::optional<VirareSessionSidecar> sidecar = VirareSessionSidecar::read(handle.sidecarPath);
        if (!existed)
            links_.finds->integrate({virareFind(id, handle.modifiedAt)});
        if (state->activity.as<VirareAuditActivity::Working>() && quiet) {
            state->activity = VirareAuditActivity::idle(true);
            state->pendingQuestionHeader.reset();
        }
        const VirareAskApplication landed = applyState(*state, id, sidecar);
        if (landed == VirareAskApplication::newAsk && existed)
            if (const auto* needsYou = state->activity.as<VirareAuditActivity::NeedsYou>())
                announce(id, needsYou->kind);
        live.insert(id);
    }

    const bool enabled = links_.switches->agentEnabled("virare");
    std::vector<std::string> gone;
    for (const auto& [at, id] : store_.cardsOfKind(virareCards_)) {
        const SessionSnapshot& card = *store_.card(id);
        if (!isLocalSessionCard(id, card) || live.contains(id))
            continue;
        const bool held =
            card.archived || (vmOpen && (card.status == AgentActivity::needsInput ||
                                         card.needsYouDismissLatch || card.parked || card.manuallyDone));
        if (held)
            continue;
        if (!enabled || !links_.appCards->restoreGraceHolds(id, now, AppCardKeys::desktopWindow))
            gone.push_back(id);
    }
    for (const std::string& id : gone)
        removeCard(id);

    int count = 0;
    for (const auto& [at, id] : store_.cardsOfKind(virareCards_))
        if (id != AppCardKeys::virareMachineCardId && (live.contains(id) || !store_.card(id)->archived))
            ++count;
    return count;
}

void VirareCardChannel::noteCloudSummary(const VirareCloudReading& reading) {
    std::string line = VirareCloudTaskReader::summaryLine(reading);
    if (line == lastCloudSummaryLine_)
        return;
    links_.chores->log(logCategory, line);
    lastCloudSummaryLine_ = std::move(line);
}

void VirareCardChannel::integrateCloudTasks(TimePoint now) {
    const bool active = links_.switches->agentEnabled("virare") && links_.desktopAppRunning();
    if (!active) {
        cloudTasks_.clear();
        links_.storeReads->dropCloudTasksConsumer();
    }
    std::set<std::string> live;
    std::map<std::string, std::string> attached;
    for (const VirareCloudTask& task : cloudTasks_) {
        if (task.isArchived)
            continue;
        std::string id("virare:");
        id.append(task.sessionId);
        const bool existed = store_.contains(id);

        std::optional<VirareAuditActivity> activity;
        bool gated = true;
        switch (task.liveStatus.value_or(VirareCloudTask::LiveStatus::idle)) {
        case VirareCloudTask::LiveStatus::running: {
            const std::optional<TimePoint> seen = task.fetchedAt ? task.fetchedAt : task.lastActivityAt;
            if (seen && now - *seen <= quietWorking) {
                activity = VirareAuditActivity::working();
                gated = false;
            } else {
                activity = VirareAuditActivity::rest();
            }
            break;
        }
        case VirareCloudTask::LiveStatus::awaiting:
            activity = VirareAuditActivity::needsYou(PromptKind::permission, std::nullopt);
            gated = false;
            break;
        case VirareCloudTask::LiveStatus::idle:
            if (task.liveStatus)
                activity = VirareAuditActivity::rest();
            break;
        }
        if (gated) {
            const std::optional<TimePoint> last = task.lastActivityAt ? task.lastActivityAt : task.createdAt;
            if (!last || now - *last >= AppCardKeys::desktopWindow)
                continue;
        }
        if (!existed) {
            if (!activity)
                continue;
            links_.finds->integrate(
                {virareFind(id, task.lastActivityAt.value_or(task.fetchedAt.value_or(now)))});
        }
        const SessionSnapshot* card = store_.card(id);
        if (!card)
            continue;
        live.insert(id);
        if (task.attachedChatId)
            attached[id] = *task.attachedChatId;
        const bool idleTask = task.liveStatus == VirareCloudTask::LiveStatus::idle;
        if (!activity || activity->as<VirareAuditActivity::Rest>()) {
            if (!idleTask && card->archived && virareCardWorks(card->status))
                continue;
            activity = VirareAuditActivity::rest();
        }
        const VirareSessionSidecar sidecar{task.title, std::nullopt, task.model};
        const VirareAskApplication landed = applyState(stateOf(*activity, task.model), id, sidecar);
        if (landed == VirareAskApplication::newAsk && existed)
            announce(id, PromptKind::permission);
    }

    const bool enabled = links_.switches->agentEnabled("virare");
    std::vector<std::string> gone;
    // The cloud tasks' cards share the start of their keys: only their stretch of the cards is walked.
    for (const auto& [id, card] : store_.cardsWithKeyPrefix(VirareCloudTask::cardIdPrefix)) {
        if (live.contains(id) || card.archived)
            continue;
        if (active && (card.parked || card.manuallyDone))
            continue;
        if (!enabled || !links_.appCards->restoreGraceHolds(id, now, AppCardKeys::desktopWindow))
            gone.push_back(id);
    }
    for (const std::string& id : gone) // the cards map is ordered: ascending ids
        removeCard(id);

    std::vector<std::string> resting;
    for (const auto& [id, card] : store_.cardsWithKeyPrefix(VirareCloudTask::cardIdPrefix))
        if (!live.contains(id) && !card.archived &&
            (virareCardWorks(card.status) || card.status == AgentActivity::needsInput))
            resting.push_back(id);
    for (const std::string& id : resting)
        (void)applyState(stateOf(VirareAuditActivity::rest()), id, std::nullopt);

    std::erase_if(attached, [this](const auto& entry) { return !store_.contains(entry.first); });
    attachedChats_ = std::move(attached);
}

} // namespace vidav
