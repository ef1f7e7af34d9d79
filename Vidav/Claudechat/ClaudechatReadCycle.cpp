#include "Vidav/Claudechat/ClaudechatReadCycle.h"

#include "Vidav/Card/DismissedConversations.h"
#include "Vidav/Claudechat/ChatRetirements.h"
#include "Vidav/Claudechat/ClaudechatFolders.h"
#include "Vidav/Claudechat/VirareCloudPorts.h"
#include "ZovirOrez/Claudechat/VirareCloudTask.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

ClaudechatReadCycle::Store ClaudechatReadCycle::Store::system() {
    Store store;
    const std::string folder = ClaudechatFolders::indexedDBFolder();
    store.reader = std::make_shared<SystemClaudechatStoreReader>(folder);
    store.newestLogMtime = [folder] { return SystemClaudechatStoreReader::newestLogMtime(folder); };
    store.cloudTasks = std::make_shared<SystemVirareCloudTaskSource>();
    return store;
}

ClaudechatReadCycle::ClaudechatReadCycle(CardStore& store, Store source, Links links)
    : store_(store), source_(std::move(source)), links_(std::move(links)) {}

ClaudechatReadCycle::~ClaudechatReadCycle() {
    *alive_ = false;
    cancel();
}

void ClaudechatReadCycle::cancel() {
    if (inFlight_)
        inFlight_->store(true);
    inFlight_.reset();
}

void ClaudechatReadCycle::dropCloudTasksConsumer() {
    if (consumers_)
        consumers_->rawValue &= static_cast<std::uint8_t>(~ClaudeStoreReadConsumers::cloudTasks().rawValue);
}

void ClaudechatReadCycle::retireEverything(TimePoint now) {
    links_.chats->resolveEveryStoreAsk();
    links_.retirement->retire({}, now);
}

void ClaudechatReadCycle::presenceTick() {
    const bool chatOn = links_.switches->agentEnabled("claudechat");
    const bool cloudWanted = links_.switches->agentEnabled("virare") && links_.desktopAppRunning();
    ClaudeStoreReadConsumers wanted;
    if (chatOn) {
        links_.retirement->withdrawAged(links_.clock());
        wanted = ClaudeStoreReadConsumers::chatCards();
    } else {
        retireEverything(links_.clock());
        if (!cloudWanted) {
            consumers_ = ClaudeStoreReadConsumers{};
            return;
        }
    }
    if (cloudWanted)
        wanted = wanted | ClaudeStoreReadConsumers::cloudTasks();

    if (inFlight_) {
        // A consumer that dropped out while the read runs is no longer covered by it.
        if (consumers_)
            consumers_ = *consumers_ & wanted;
        return;
    }
    if (consumers_ && !consumers_->contains(wanted))
        lastLogMtime_ = distantPast; // a joining consumer forces a read
    consumers_ = wanted;
    const std::optional<TimePoint> newest = source_.newestLogMtime();
    if (newest == lastLogMtime_)
        return;
    lastLogMtime_ = newest;
    dispatch(wanted);
}

void ClaudechatReadCycle::dispatch(ClaudeStoreReadConsumers wanted) {
    const std::uint64_t generation = ++generations_;
    const TimePoint readStartedAt = links_.clock();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    inFlight_ = cancelled;
    const bool includeChats = wanted.contains(ClaudeStoreReadConsumers::chatCards());
    const bool wantCloud = wanted.contains(ClaudeStoreReadConsumers::cloudTasks());
    queue_.async([this, reader = source_.reader, cloudSource = source_.cloudTasks,
                  mainQueue = links_.mainQueue, alive = std::weak_ptr<bool>(alive_), cancelled, generation,
                  readStartedAt, includeChats, wantCloud] {
        // The main thread's clock is not read here: the read reaches back from when it was dispatched.
        ClaudechatReadReport report = reader->readRecentReport(readStartedAt, readWindow, includeChats);
        std::optional<VirareCloudReading> cloud;
        if (wantCloud && cloudSource)
            cloud = cloudSource->reading(report.cacheReading);
        if (cancelled->load())
            return;
        mainQueue->post([this, alive, cancelled, generation, readStartedAt, includeChats,
                         report = std::move(report), cloud = std::move(cloud)] {
            const auto token = alive.lock();
            if (!token || !*token)
                return;
            land(cancelled, generation, readStartedAt, includeChats, report, cloud);
        });
    });
}

void ClaudechatReadCycle::land(const std::shared_ptr<std::atomic<bool>>& cancelled, std::uint64_t generation,
                               TimePoint readStartedAt, bool includeChats, const ClaudechatReadReport& report,
                               const std::optional<VirareCloudReading>& cloud) {
    // A newer dispatch keeps its own marker; an older result still lands.
    if (generations_ == generation && inFlight_ == cancelled)
        inFlight_.reset();
    if (cancelled->load())
        return;
    const bool cameShort = report.copy.leftOutFiles > 0;
    if (cameShort && !copyCameShort_)
        links_.chats->storeDiagnostics(report.copy.logLine(ClaudechatStoreCopy::maxBytesPerRead));
    copyCameShort_ = cameShort;
    if (cloud && links_.switches->agentEnabled("virare") && links_.desktopAppRunning() &&
        links_.cloudTasks != nullptr)
        links_.cloudTasks->landVirareCloudReading(*cloud, links_.clock());
    if (!links_.switches->agentEnabled("claudechat")) {
        retireEverything(links_.clock());
        return;
    }
    if (includeChats)
        applyReport(report, links_.clock(), readStartedAt);
}

void ClaudechatReadCycle::applyReport(const ClaudechatReadReport& report, std::optional<TimePoint> landedAt,
                                      std::optional<TimePoint> readStartedAt) {
    if (report.summary) {
        std::string line = report.summary->logLine();
        if (line != lastSummaryLine_) {
            links_.chats->storeDiagnostics(line);
            lastSummaryLine_ = std::move(line);
        }
    }
    if (!report.conversations)
        return;

    std::vector<const DecodedConversation*> kept;
    for (const DecodedConversation& conversation : *report.conversations)
        if (!landedAt || *landedAt - conversation.lastActivityAt < readWindow)
            kept.push_back(&conversation);
    std::ranges::stable_sort(kept, {}, [](const DecodedConversation* conversation) -> const std::string& {
        return conversation->id;
    });
    std::set<std::string> keptIds;
    for (const DecodedConversation* conversation : kept)
        keptIds.insert(conversation->id);
    // A removed conversation that left the window is forgotten.
    if (!links_.dismissed->dismissedConversations().empty())
        links_.dismissed->keepDismissedConversations(
            [&](const std::string& id) { return keptIds.contains(id); });

    ClaudechatCardTables& tables = links_.chats->tables();
    std::set<std::string> liveIds;
    for (const DecodedConversation* conversation : kept) {
        std::vector<std::string> cloudLinks;
        for (const std::string& linked : conversation->linkedSessionIds) {
            std::string linkedCard("virare:");
            linkedCard.append(linked);
            if (VirareCloudTask::isCardId(linkedCard))
                cloudLinks.push_back(linked);
        }
        const std::string lowerId = lowercased(conversation->id);
        if (cloudLinks.empty())
            tables.cloudLinks.erase(lowerId);
        else
            tables.cloudLinks.insert_or_assign(lowerId, std::move(cloudLinks));

        // Virare work that has its own card.
        const auto hasVirareCard = [this](const std::string& id) {
            std::string cardId("virare:");
            cardId.append(id);
            return store_.contains(cardId);
        };
        if (hasVirareCard(conversation->id) ||
            std::ranges::any_of(conversation->linkedSessionIds, hasVirareCard))
            continue;
        if (links_.retirement->chatIsCloudTaskWork(conversation->id))
            continue;
        const auto& dismissed = links_.dismissed->dismissedConversations();
        if (const auto found = dismissed.find(conversation->id); found != dismissed.end()) {
            if (found->second >= conversation->lastActivityAt)
                continue;
            const std::string id = conversation->id;
            links_.dismissed->keepDismissedConversations([&](const std::string& key) { return key != id; });
        }
        std::string cardId(ClaudechatCards::cardIdPrefix);
        cardId.append(conversation->id);
        links_.chats->applyState(ClaudechatState::derive(*conversation), cardId, *conversation,
                                 readStartedAt);
        liveIds.insert(std::move(cardId));
    }
    links_.chats->releaseStoreAsksNoLongerHeld(report.askingConversations, liveIds);
    links_.retirement->yieldToCloudTasks();
    links_.retirement->withdrawStale(liveIds, landedAt.value_or(links_.clock()));

    std::set<std::string> chatConversations;
    for (const auto& [id, card] : store_.cards())
        if (id.starts_with(ClaudechatCards::cardIdPrefix))
            chatConversations.insert(
                lowercased(std::string_view(id).substr(ClaudechatCards::cardIdPrefix.size())));
    std::erase_if(tables.cloudLinks,
                  [&](const auto& entry) { return !chatConversations.contains(entry.first); });
}

} // namespace vidav
