#include "Vidav/Claudechat/ClaudechatWindowChannel.h"

#include "Vidav/Claudechat/ChatCloudTaskYield.h"
#include "Vidav/Claudechat/ClaudechatCardTables.h"
#include "Vidav/Claudechat/ClaudechatWindowCards.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace vidav {

namespace {

std::vector<std::string> without(const std::set<std::string>& from, const std::set<std::string>& taken) {
    std::vector<std::string> left;
    std::ranges::set_difference(from, taken, std::back_inserter(left));
    return left;
}

std::string_view lossReason(ClaudeWindowReport::Kind kind) {
    switch (kind) {
    case ClaudeWindowReport::Kind::closed:
        return "the gate closed";
    case ClaudeWindowReport::Kind::warming:
        return "the window warming up";
    case ClaudeWindowReport::Kind::disabled:
        return "window observation tripped off";
    case ClaudeWindowReport::Kind::observed:
        break;
    }
    return "no reading of the chat";
}

} // namespace

ClaudechatWindowChannel::ClaudechatWindowChannel(CardStore& store, Access access, Links links)
    : store_(store), access_(std::move(access)), links_(std::move(links)),
      chatCards_(store_.defineSourceKind(std::string(ClaudechatCards::source))) {}

ClaudechatWindowChannel::~ClaudechatWindowChannel() {
    *alive_ = false;
    shutdownObserver();
}

// ---- The observer ----

void ClaudechatWindowChannel::reconcileObserver(TimePoint now) {
    if (observer_) {
        observer_->reconcile(now);
        return;
    }
    const ClaudeWindowAppFacts facts = appFacts(now);
    if (!facts.sourceEnabled || !facts.hasFreshChatCard)
        return;
    ClaudeWindowObserver::Callbacks callbacks;
    const std::weak_ptr<bool> alive = alive_;
    callbacks.appFacts = [this, alive] {
        const auto flag = alive.lock();
        return flag && *flag ? appFacts(links_.clock()) : ClaudeWindowAppFacts{};
    };
    callbacks.deliver = [this, alive](const ClaudeWindowReport& report) {
        if (const auto flag = alive.lock(); flag && *flag)
            applyReport(report, links_.clock());
    };
    callbacks.log = [chores = links_.chores](std::string_view line) { chores->log(logCategory, line); };
    callbacks.trustSeen = links_.trustSeen;
    observer_ = std::make_unique<ClaudeWindowObserver>(access_.ax, access_.inlineTicks, limits,
                                                       access_.ownership, *links_.mainQueue, links_.clock,
                                                       std::move(callbacks), access_.uptime);
    observer_->reconcile(now);
}

void ClaudechatWindowChannel::shutdownObserver() {
    if (!observer_)
        return;
    observer_->shutdown();
    observer_.reset();
}

// ---- What the application knows ----

std::optional<TimePoint> ClaudechatWindowChannel::lastActivity(const std::string& cardId) const {
    const SessionSnapshot* card = store_.card(cardId);
    if (!card)
        return std::nullopt;
    return card->claudechatLastActivityAt.value_or(card->lastActivity);
}

bool ClaudechatWindowChannel::isFresh(const std::string& cardId, TimePoint now) const {
    const std::optional<TimePoint> last = lastActivity(cardId);
    return last && now - *last < freshness;
}

std::optional<ClaudechatActivity> ClaudechatWindowChannel::storeActivity(const std::string& cardId) const {
    const auto& activities = links_.chats->tables().storeActivity;
    const auto found = activities.find(cardId);
    if (found == activities.end())
        return std::nullopt;
    return found->second;
}

ClaudeWindowAppFacts ClaudechatWindowChannel::appFacts(TimePoint now) const {
    ClaudeWindowAppFacts facts;
    facts.sourceEnabled = links_.switches->agentEnabled(ClaudechatCards::source);
    for (const auto& [at, id] : store_.cardsOfKind(chatCards_)) {
        if (!isFresh(id, now))
            continue;
        facts.hasFreshChatCard = true;
        const std::optional<ClaudechatActivity> activity = storeActivity(id);
        if (activity && activity->kind == ClaudechatActivity::Kind::working &&
            id.starts_with(ClaudechatCards::cardIdPrefix))
            facts.answeringChats.insert(
                lowercased(std::string_view(id).substr(ClaudechatCards::cardIdPrefix.size())));
    }
    return facts;
}

std::optional<std::string> ClaudechatWindowChannel::cardKey(const std::string& conversationId,
                                                            TimePoint now) const {
    if (links_.cloudTasks->chatYieldsToCloudTask(conversationId))
        return std::nullopt;
    std::string candidate(ClaudechatCards::cardIdPrefix);
    candidate.append(conversationId);
    std::optional<std::string> key;
    if (store_.contains(candidate)) {
        key = candidate;
    } else {
        const std::string folded = lowercased(candidate);
        for (const auto& [id, card] : store_.cards())
            if (id.starts_with(ClaudechatCards::cardIdPrefix) && lowercased(id) == folded) {
                key = id;
                break;
            }
    }
    if (!key || store_.card(*key)->source != ClaudechatCards::source || !isFresh(*key, now))
        return std::nullopt;
    return key;
}

// ---- Reports ----

void ClaudechatWindowChannel::clearEverything() {
    ClaudechatCardTables& tables = links_.chats->tables();
    tables.windowStreaming.clear();
    tables.windowShown.clear();
    tables.windowLostAnswerSince.clear();
    const std::set<std::string> asking = std::exchange(tables.windowAsking, {});
    for (const std::string& id : asking)
        if (links_.chats->clearWindowAsk(id))
            store_.statusInput(StatusInput::observationEnded(), id);
}

void ClaudechatWindowChannel::applyReport(const ClaudeWindowReport& report, TimePoint now) {
    if (!links_.switches->agentEnabled(ClaudechatCards::source)) {
        clearEverything();
        return;
    }
    ClaudechatWindowCards& chats = *links_.chats;
    ClaudechatCardTables& tables = chats.tables();

    // Closed, warming and disabled reports look like a window showing no chat.
    std::set<std::string> shown;
    std::set<std::string> streaming;
    std::set<std::string> asking;
    if (report.kind == ClaudeWindowReport::Kind::observed)
        for (const ClaudeWindowReading& reading : report.readings) {
            if (!reading.conversationId)
                continue;
            const std::optional<std::string> key = cardKey(*reading.conversationId, now);
            if (!key)
                continue;
            shown.insert(*key);
            if (reading.streaming || reading.awaitingPermission)
                streaming.insert(*key);
            if (reading.awaitingPermission)
                asking.insert(*key);
        }
    const std::set<std::string> oldShown = tables.windowShown;
    const std::set<std::string> oldStreaming = tables.windowStreaming;
    const std::set<std::string> oldAsking = tables.windowAsking;
    std::map<std::string, TimePoint> answerStart;
    for (const std::string& id : oldStreaming)
        if (const SessionSnapshot* card = store_.card(id))
            answerStart.emplace(id, card->enteredBucketAt);
    tables.windowShown = shown;
    tables.windowStreaming = streaming;
    tables.windowAsking = asking;

    // Permission cards that went: the window has shown the permission answered before the store knows it.
    for (const std::string& id : without(oldAsking, asking)) {
        const bool cleared = chats.clearWindowAsk(id);
        if (shown.contains(id)) {
            (void)chats.resolveStoreAsks(id, PromptKind::question);
            const std::optional<ClaudechatActivity> activity = storeActivity(id);
            if (activity && activity->kind == ClaudechatActivity::Kind::needsYou &&
                activity->prompt == PromptKind::permission) {
                tables.storeActivity.insert_or_assign(
                    id, streaming.contains(id) ? ClaudechatActivity::working() : ClaudechatActivity::idle());
                tables.windowResumedAt.insert_or_assign(id, now);
            }
        }
        const SessionSnapshot* card = store_.card(id);
        if (!card || card->source != ClaudechatCards::source)
            continue;
        if (streaming.contains(id)) {
            if (card->status != AgentActivity::working && card->status != AgentActivity::needsInput)
                chats.landActivity(ClaudechatActivity::working(), id, false);
        } else if (cleared && now - lastActivity(id).value_or(now) >= freshness) {
            store_.statusInput(StatusInput::observationEnded(), id);
        }
    }

    // Answers that began.
    for (const std::string& id : without(streaming, oldStreaming)) {
        bool resolved = false;
        if (!asking.contains(id))
            resolved = chats.resolveStoreAsks(id, std::nullopt);
        const std::optional<ClaudechatActivity> activity = storeActivity(id);
        if (activity && activity->kind == ClaudechatActivity::Kind::needsYou) {
            tables.storeActivity.insert_or_assign(id, ClaudechatActivity::working());
            tables.windowResumedAt.insert_or_assign(id, now);
        } else if (resolved) {
            tables.windowResumedAt.insert_or_assign(id, now);
        }
        chats.landActivity(ClaudechatActivity::working(), id, false);
    }

    // Permission cards that appeared: the window's ask replaces the store's.
    for (const std::string& id : without(asking, oldAsking)) {
        const SessionSnapshot* card = store_.card(id);
        const std::string storeAsk = ClaudechatCards::storeAskId(PromptKind::permission, id);
        const bool storeAskOpen =
            card && std::ranges::any_of(card->openPrompts,
                                        [&](const OpenPrompt& prompt) { return prompt.id == storeAsk; });
        chats.openWindowAsk(id, now, oldShown.contains(id) && !storeAskOpen);
        if (storeAskOpen)
            (void)chats.resolveStoreAsks(id, PromptKind::question);
    }

    // Answers that stopped: seen, held for the store, or lost.
    for (const std::string& id : without(oldStreaming, streaming)) {
        const SessionSnapshot* card = store_.card(id);
        if (!card || card->source != ClaudechatCards::source || !isFresh(id, now))
            continue;
        const ClaudechatActivity activity = storeActivity(id).value_or(ClaudechatActivity::idle());
        const auto started = answerStart.find(id);
        // When the answer began, else when the card entered its bucket.
        const TimePoint start = started == answerStart.end() ? card->enteredBucketAt : started->second;
        const bool stillShown = shown.contains(id);
        if (activity.kind == ClaudechatActivity::Kind::needsYou) {
            noteEnd(ClaudechatWindowEndPath::pausedForInput, report);
            chats.openStoreAsk(id, activity.prompt, now, oldShown.contains(id) && !oldAsking.contains(id));
            continue;
        }
        if (activity.kind == ClaudechatActivity::Kind::working) {
            noteEnd(ClaudechatWindowEndPath::keptByTheStore, report);
            continue;
        }
        if (stillShown && chats.cardIsFused(id)) {
            const auto turn = tables.turnStartedAt.find(id);
            const TimePoint turnStart = turn != tables.turnStartedAt.end() ? turn->second : start;
            const auto read = tables.storeReadAt.find(id);
            const TimePoint readAt = read != tables.storeReadAt.end() ? read->second : TimePoint::min();
            if (readAt <= turnStart) {
                noteEnd(ClaudechatWindowEndPath::heldForTheStore, report);
                continue;
            }
        }
        if (stillShown) {
            tables.windowEndedAt.insert_or_assign(id, now);
            noteEnd(ClaudechatWindowEndPath::seen, report);
            chats.landActivity(activity, id, false);
            continue;
        }
        if (card->status == AgentActivity::needsInput || card->status == AgentActivity::finishedFlare ||
            card->status == AgentActivity::idle)
            continue;
        const TimePoint since = start;
        const auto transcript = tables.storeTranscriptAt.find(id);
        if (activity.kind == ClaudechatActivity::Kind::yourTurn &&
            transcript != tables.storeTranscriptAt.end() && transcript->second > since) {
            tables.windowEndedAt.insert_or_assign(id, now);
            noteEnd(ClaudechatWindowEndPath::endedByTheStore, report);
            chats.landActivity(activity, id, false);
            continue;
        }
        noteEnd(ClaudechatWindowEndPath::lost, report);
        store_.statusInput(StatusInput::observationEnded(), id);
        // The store may still read this turn's end; it is told where the lost answer began.
        if (const SessionSnapshot* after = store_.card(id); after && after->unobservedRestPending)
            tables.windowLostAnswerSince.insert_or_assign(id, since);
    }
}

void ClaudechatWindowChannel::noteEnd(ClaudechatWindowEndPath path, const ClaudeWindowReport& report) {
    ++endCounts_[path];
    const auto count = [&](ClaudechatWindowEndPath counted) {
        const auto found = endCounts_.find(counted);
        return std::to_string(found == endCounts_.end() ? 0 : found->second);
    };
    std::string line("claude window: ");
    line.append(rawValue(path));
    if (path == ClaudechatWindowEndPath::lost)
        line.append(" (").append(lossReason(report.kind)).append(")");
    line.append("; since launch seen ")
        .append(count(ClaudechatWindowEndPath::seen))
        .append(", lost ")
        .append(count(ClaudechatWindowEndPath::lost))
        .append(", ended by the store ")
        .append(count(ClaudechatWindowEndPath::endedByTheStore))
        .append(", kept by the store ")
        .append(count(ClaudechatWindowEndPath::keptByTheStore));
    links_.chores->log(logCategory, line);
}

} // namespace vidav
