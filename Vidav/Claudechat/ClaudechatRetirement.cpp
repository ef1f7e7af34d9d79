#include "Vidav/Claudechat/ClaudechatRetirement.h"

#include "Vidav/Claudechat/AppCardKeys.h"
#include "Vidav/Claudechat/AppCardSignals.h"
#include "Vidav/Claudechat/VirareCloudPorts.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

namespace {

bool retiringCardWorks(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

/// Keeps the entries of a card-keyed table whose key passes.
template <typename Table, typename Keep> void keepOnly(Table& table, Keep keep) {
    std::erase_if(table, [&](const auto& entry) {
        if constexpr (requires { entry.first; })
            return !keep(entry.first);
        else
            return !keep(entry);
    });
}

} // namespace

ClaudechatRetirement::ClaudechatRetirement(CardStore& store, Links links)
    : store_(store), links_(std::move(links)),
      chatCards_(store_.defineSourceKind(std::string(ClaudechatCards::source))) {}

bool ClaudechatRetirement::isProtected(const std::string& cardId, const SessionSnapshot& card,
                                       TimePoint now) const {
    return card.status == AgentActivity::needsInput || card.needsYouDismissLatch || card.parked ||
           card.manuallyDone || card.archived ||
           links_.appCards->restoreGraceHolds(cardId, now, AppCardKeys::desktopWindow);
}

void ClaudechatRetirement::withdrawAged(TimePoint now) {
    std::set<std::string> keeping;
    bool anyAged = false;
    for (const auto& [at, id] : store_.cardsOfKind(chatCards_)) {
        const SessionSnapshot& card = *store_.card(id);
        const TimePoint lastActive = card.claudechatLastActivityAt.value_or(card.lastActivity);
        if (now - lastActive < AppCardKeys::desktopWindow)
            keeping.insert(id);
        else
            anyAged = true;
    }
    if (anyAged)
        retire(keeping, now);
}

void ClaudechatRetirement::retire(const std::set<std::string>& keeping, TimePoint now) {
    withdrawStale(keeping, now);
    std::vector<std::string> spared; // the cards map is ordered: ids come ascending
    for (const auto& [at, id] : store_.cardsOfKind(chatCards_))
        if (!keeping.contains(id) && retiringCardWorks(store_.card(id)->status))
            spared.push_back(id);
    for (const std::string& id : spared)
        store_.statusInput(StatusInput::observationEnded(), id);
}

void ClaudechatRetirement::withdrawStale(const std::set<std::string>& keeping, TimePoint now) {
    std::vector<std::string> stale;
    for (const auto& [at, id] : store_.cardsOfKind(chatCards_))
        if (!keeping.contains(id) && !isProtected(id, *store_.card(id), now))
            stale.push_back(id);
    for (const std::string& id : stale)
        store_.remove(id, StatusRemovalReason::sessionEnded);

    // Also after cards removed by other means: the tables follow the cards on every landing.
    ClaudechatCardTables& tables = links_.chats->tables();
    const auto exists = [this](const std::string& id) { return store_.contains(id); };
    keepOnly(tables.windowStreaming, exists);
    keepOnly(tables.windowAsking, exists);
    keepOnly(tables.windowShown, exists);
    keepOnly(tables.storeActivity, exists);
    keepOnly(tables.windowEndedAt, exists);
    keepOnly(tables.windowResumedAt, exists);
    keepOnly(tables.storeReadAt, exists);
    keepOnly(tables.turnStartedAt, exists);
    keepOnly(tables.storeTranscriptAt, exists);
    keepOnly(tables.windowLostAnswerSince, [&](const std::string& id) { return keeping.contains(id); });
}

void ClaudechatRetirement::yieldToCloudTasks() {
    std::vector<std::string> yielding;
    for (const auto& [id, card] : store_.cards())
        if (card.source == ClaudechatCards::source && !card.archived &&
            id.starts_with(ClaudechatCards::cardIdPrefix) &&
            chatYieldsToCloudTask(id.substr(ClaudechatCards::cardIdPrefix.size())))
            yielding.push_back(id);
    ClaudechatCardTables& tables = links_.chats->tables();
    for (const std::string& id : yielding) {
        const SessionSnapshot* card = store_.card(id);
        if (!card)
            continue;
        if (!card->parked && !card->manuallyDone) {
            store_.remove(id, StatusRemovalReason::sessionEnded);
            continue;
        }
        tables.windowStreaming.erase(id);
        tables.windowAsking.erase(id);
        (void)links_.chats->clearWindowAsk(id);
        (void)links_.chats->resolveStoreAsks(id, std::nullopt);
        if (const SessionSnapshot* quieted = store_.card(id); quieted && retiringCardWorks(quieted->status))
            store_.statusInput(StatusInput::observationEnded(), id);
    }
}

bool ClaudechatRetirement::chatYieldsToCloudTask(const std::string& conversationId) const {
    if (chatIsCloudTaskWork(conversationId))
        return true;
    const auto& links = links_.chats->tables().cloudLinks;
    const auto found = links.find(lowercased(conversationId));
    if (found == links.end())
        return false;
    return std::ranges::any_of(found->second, [this](const std::string& linked) {
        std::string cardId("virare:");
        cardId.append(linked);
        return store_.contains(cardId);
    });
}

bool ClaudechatRetirement::chatIsCloudTaskWork(const std::string& conversationId) const {
    if (links_.cloudTasks == nullptr)
        return false;
    const std::string lower = lowercased(conversationId);
    const std::map<std::string, std::string> attached = links_.cloudTasks->virareCloudAttachedChats();
    return std::ranges::any_of(
        attached, [&](const auto& entry) { return entry.second == lower && store_.contains(entry.first); });
}

} // namespace vidav
