#include "Vidav/Claudechat/ClaudechatCardChannel.h"

#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Claudechat/AppCardSignals.h"
#include "Vidav/Claudechat/FoundSessionMerge.h"
#include "Vidav/Claudechat/VirareAskSound.h"
#include "ZovirOrez/Claudechat/VirareCloudTask.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidav {

namespace {

/// The two kinds in the order every pass visits them.
constexpr std::array<PromptKind, 2> askKindsInOrder{PromptKind::question, PromptKind::permission};

bool isWorking(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

} // namespace

ClaudechatCardChannel::ClaudechatCardChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

// ---- Asks ----

std::string ClaudechatCards::storeAskId(PromptKind kind, std::string_view cardId) {
    std::string id(ClaudechatCards::storeAskPrefix);
    id.append(rawValue(kind)).append(":").append(cardId);
    return id;
}

bool ClaudechatCardChannel::holdsPrompt(const std::string& cardId, const std::string& promptId) const {
    const SessionSnapshot* card = store_.card(cardId);
    return card && std::ranges::any_of(card->openPrompts,
                                       [&](const OpenPrompt& prompt) { return prompt.id == promptId; });
}

const SessionSnapshot* ClaudechatCardChannel::askableCard(const std::string& cardId) const {
    const SessionSnapshot* card = store_.card(cardId);
    if (!card || card->source != ClaudechatCards::source || card->needsYouDismissLatch)
        return nullptr;
    return card;
}

void ClaudechatCardChannel::alertArrivingAsk(const std::string& cardId, PromptKind kind) {
    links_.virareAsk->playVirareAsk();
    links_.appCards->autoOpenForAsk(cardId, kind, links_.chores->defaultFrontmostTest());
}

void ClaudechatCardChannel::openStoreAsk(const std::string& cardId, PromptKind kind, TimePoint now,
                                         bool watchedArriving) {
    if (!askableCard(cardId))
        return;
    const std::string id = ClaudechatCards::storeAskId(kind, cardId);
    if (holdsPrompt(cardId, id))
        return;
    store_.statusInput(StatusInput::promptOpened(OpenPrompt{id, kind, PromptOrigin::socket, now}), cardId);
    if (watchedArriving && holdsPrompt(cardId, id))
        alertArrivingAsk(cardId, kind);
}

bool ClaudechatCardChannel::resolveStoreAsks(const std::string& cardId, std::optional<PromptKind> keeping) {
    bool resolved = false;
    for (const PromptKind kind : askKindsInOrder) {
        if (kind == keeping)
            continue;
        const std::string id = ClaudechatCards::storeAskId(kind, cardId);
        if (!holdsPrompt(cardId, id))
            continue;
        store_.statusInput(StatusInput::promptResolved(id), cardId);
        resolved = true;
    }
    return resolved;
}

void ClaudechatCardChannel::resolveEveryStoreAsk() {
    std::vector<std::string> ids;
    for (const auto& [id, card] : store_.cards())
        if (card.source == ClaudechatCards::source)
            ids.push_back(id);
    for (const std::string& id : ids)
        (void)resolveStoreAsks(id, std::nullopt);
}

void ClaudechatCardChannel::releaseStoreAsksNoLongerHeld(
    const std::optional<std::map<std::string, PromptKind>>& askingConversations,
    const std::set<std::string>& liveIds) {
    if (!askingConversations)
        return;
    std::vector<std::string> ids;
    for (const auto& [id, card] : store_.cards()) {
        if (card.source != ClaudechatCards::source || !id.starts_with(ClaudechatCards::cardIdPrefix))
            continue;
        if (std::ranges::any_of(card.openPrompts, [](const OpenPrompt& prompt) {
                return prompt.id.starts_with(ClaudechatCards::storeAskPrefix);
            }))
            ids.push_back(id);
    }
    for (const std::string& id : ids) {
        const auto asking = askingConversations->find(id.substr(ClaudechatCards::cardIdPrefix.size()));
        const std::optional<PromptKind> keep =
            asking == askingConversations->end() ? std::nullopt : std::optional<PromptKind>(asking->second);
        if (!resolveStoreAsks(id, keep) || liveIds.contains(id))
            continue;
        if (const SessionSnapshot* card = store_.card(id); card && isWorking(card->status))
            store_.statusInput(StatusInput::observationEnded(), id);
    }
}

void ClaudechatCardChannel::openWindowAsk(const std::string& cardId, TimePoint now, bool watchedArriving) {
    if (!askableCard(cardId))
        return;
    const std::string id = SessionSnapshot::legacyPromptId(PromptKind::permission, cardId);
    if (holdsPrompt(cardId, id))
        return;
    store_.statusInput(
        StatusInput::promptOpened(OpenPrompt{id, PromptKind::permission, PromptOrigin::socket, now}), cardId);
    if (watchedArriving && holdsPrompt(cardId, id))
        alertArrivingAsk(cardId, PromptKind::permission);
}

bool ClaudechatCardChannel::clearWindowAsk(const std::string& cardId) {
    const std::string id = SessionSnapshot::legacyPromptId(PromptKind::permission, cardId);
    if (!holdsPrompt(cardId, id))
        return false;
    store_.statusInput(StatusInput::promptResolved(id), cardId);
    return true;
}

// ---- Activity ----

void ClaudechatCardChannel::applyState(const ClaudechatDerivedState& state, const std::string& cardId,
                                       const DecodedConversation& conversation,
                                       std::optional<TimePoint> readStartedAt) {
    if (conversation.id.empty() || !cardId.starts_with(ClaudechatCards::cardIdPrefix) ||
        cardId.size() == ClaudechatCards::cardIdPrefix.size()) {
        std::string line("claudechat: a conversation without an id was dropped (card ");
        line.append(cardId).append(")");
        storeDiagnostics(line);
        return;
    }
    const bool existed = store_.contains(cardId);
    if (!existed) {
        DiscoveredSession find;
        find.sessionId = cardId;
        find.source = std::string(ClaudechatCards::source);
        find.modifiedAt = conversation.lastActivityAt;
        links_.finds->integrate({std::move(find)});
        if (!store_.contains(cardId))
            return;
    }
    const ClaudechatActivity& activity = state.activity;
    const std::optional<PromptKind> askKind = activity.kind == ClaudechatActivity::Kind::needsYou
                                                  ? std::optional<PromptKind>(activity.prompt)
                                                  : std::nullopt;

    // A reading taken before the window saw the answer end (or the chat go on after an ask) is stale.
    bool stale = false;
    if ((activity.kind == ClaudechatActivity::Kind::working || askKind) && readStartedAt) {
        const auto ended = tables_.windowEndedAt.find(cardId);
        if (ended != tables_.windowEndedAt.end() && *readStartedAt <= ended->second)
            stale = true;
        const auto resumed = tables_.windowResumedAt.find(cardId);
        if (askKind && resumed != tables_.windowResumedAt.end() && *readStartedAt <= resumed->second)
            stale = true;
    }
    const SessionSnapshot& card = *store_.card(cardId);
    std::optional<TimePoint> turnStart;
    if (isWorking(card.status))
        if (const auto started = tables_.turnStartedAt.find(cardId); started != tables_.turnStartedAt.end())
            turnStart = started->second;
    // A chat fused with a cloud task whose read began before the current turn says nothing of that turn.
    if ((activity.kind == ClaudechatActivity::Kind::yourTurn ||
         activity.kind == ClaudechatActivity::Kind::idle) &&
        conversationIsFused(conversation) && readStartedAt && turnStart && *readStartedAt < *turnStart)
        stale = true;
    const bool wasNotWaiting = card.status != AgentActivity::needsInput;

    std::optional<ClaudechatActivity> landing;
    if (!stale) {
        landing = activity;
        (void)resolveStoreAsks(cardId, askKind);
    }
    const bool streaming = tables_.windowStreaming.contains(cardId);
    if (streaming)
        landing = ClaudechatActivity::working();
    const bool endsLostAnswer = storeEndsTheAnswerTheWindowLost(activity, conversation, cardId);
    const TimePoint now = links_.clock();
    if (!stale) {
        tables_.storeActivity.insert_or_assign(cardId, activity);
        tables_.storeReadAt.insert_or_assign(cardId, readStartedAt.value_or(now));
        if (conversation.transcriptActivityAt)
            tables_.storeTranscriptAt.insert_or_assign(cardId, *conversation.transcriptActivityAt);
        else
            tables_.storeTranscriptAt.erase(cardId);
    }
    const std::optional<std::string> title = ClaudechatState::sanitizedTitle(state.title);
    landActivity(landing, cardId, endsLostAnswer, [&](SessionSnapshot& shown) {
        shown.claudechatTitle = title;
        shown.claudechatLastActivityAt = conversation.lastActivityAt;
        shown.lastActivity = now;
    });
    if (!stale && askKind && !streaming)
        openStoreAsk(cardId, *askKind, now, existed && wasNotWaiting);
}

void ClaudechatCardChannel::landActivity(const std::optional<ClaudechatActivity>& activity,
                                         const std::string& cardId, bool endsUnobservedTurn,
                                         const DisplayStep& display) {
    const SessionSnapshot* stored = store_.card(cardId);
    if (!stored)
        return;
    SessionSnapshot card = *stored;
    const AgentActivity before = card.status;
    const StatusEngine& engine = *links_.engine;
    const TimePoint now = links_.clock();
    std::vector<SideEffect> effects;
    bool endedUnobserved = false;
    if (activity) {
        switch (activity->kind) {
        case ClaudechatActivity::Kind::yourTurn:
            if (endsUnobservedTurn) {
                effects = engine.apply(StatusInput::unobservedTurnEnded(), card);
                tables_.windowLostAnswerSince.erase(cardId);
                endedUnobserved = true;
            } else {
                engine.applyTurnEnd(card, false);
            }
            card.claudechatEndsWithQuestion = activity->endsWithQuestion;
            break;
        case ClaudechatActivity::Kind::needsYou:
            break; // the caller opens the ask itself
        case ClaudechatActivity::Kind::working:
            engine.applyTurnStart(card, true);
            card.claudechatEndsWithQuestion = false;
            if (before == AgentActivity::finishedFlare || before == AgentActivity::idle)
                tables_.turnStartedAt.insert_or_assign(cardId, now);
            tables_.windowLostAnswerSince.erase(cardId);
            break;
        case ClaudechatActivity::Kind::idle:
            engine.applyTurnEnd(card, false);
            card.claudechatEndsWithQuestion = false;
            break;
        }
    }
    if (display)
        display(card);
    store_.update({cardId}, [&](const std::string&, SessionSnapshot& target) { target = std::move(card); });
    for (const SideEffect& effect : effects)
        links_.executeEffect(effect, cardId);
    links_.chores->refreshDerivedState(now);
    links_.appCards->noteTurnEnded(cardId, before);
    if (endedUnobserved)
        noteLostAnswerEnded(cardId, before);
}

bool ClaudechatCardChannel::storeEndsTheAnswerTheWindowLost(const ClaudechatActivity& activity,
                                                            const DecodedConversation& conversation,
                                                            const std::string& cardId) const {
    const auto lost = tables_.windowLostAnswerSince.find(cardId);
    if (lost == tables_.windowLostAnswerSince.end() || tables_.windowStreaming.contains(cardId))
        return false;
    const SessionSnapshot* card = store_.card(cardId);
    if (!card || card->status != AgentActivity::idle || !card->unobservedRestPending)
        return false;
    return activity.kind == ClaudechatActivity::Kind::yourTurn && conversation.transcriptActivityAt &&
           *conversation.transcriptActivityAt > lost->second;
}

void ClaudechatCardChannel::noteLostAnswerEnded(const std::string& cardId, AgentActivity before) {
    const SessionSnapshot* card = store_.card(cardId);
    if (!card || !AppCardKeys::appTurnEndEarnsCompletion(before, *card))
        return;
    windowDiagnostics(lostAnswerEndedLine);
    const bool wasResting = before == AgentActivity::needsInput || before == AgentActivity::finishedFlare ||
                            before == AgentActivity::idle;
    if (wasResting && settleGraces_ && !links_.chores->hiddenSessionIds().contains(cardId))
        settleGraces_->armSettleGrace(cardId);
}

bool ClaudechatCardChannel::conversationIsFused(const DecodedConversation& conversation) {
    return std::ranges::any_of(conversation.linkedSessionIds, [](const std::string& linked) {
        std::string cardId("virare:");
        cardId.append(linked);
        return VirareCloudTask::isCardId(cardId);
    });
}

bool ClaudechatCardChannel::cardIsFused(const std::string& cardId) const {
    if (!cardId.starts_with(ClaudechatCards::cardIdPrefix))
        return false;
    return tables_.cloudLinks.contains(
        lowercased(std::string_view(cardId).substr(ClaudechatCards::cardIdPrefix.size())));
}

} // namespace vidav
