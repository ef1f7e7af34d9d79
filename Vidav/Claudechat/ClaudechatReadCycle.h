// When the desktop chat app's local store is read, and how a read lands. The app sends no hooks: its chats
// reach the panel through reads of its IndexedDB store, and the same read carries the persisted query cache
// that lists Virare's cloud tasks. Each sweep runs the presence tick, which reads the store again only when
// its newest log changed or a consumer newly wants a read, and never runs two reads at once. A read runs on
// its own queue and lands on the main thread in a fixed order: the cloud tasks, the conversations by
// ascending id, the asks they no longer hold, the chats that yield to cloud tasks, the withdrawal of the
// cards the read no longer keeps, and the upkeep of the cloud links. Cards change only through the card store
// and the chat channels. Main thread, but for the read.
#pragma once

#include "Vidav/CardStore/AgentSwitches.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/Claudechat/CloudTaskReads.h"
#include "Vidav/Claudechat/StoreReadChats.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class ChatRetirements;
class CloudTaskLanding;
class DismissedConversations;

/// Who wants the next store read: the chat cards, the Virare cloud tasks, both or nobody.
struct ClaudeStoreReadConsumers {
    std::uint8_t rawValue = 0;

    static constexpr ClaudeStoreReadConsumers chatCards() { return {1}; }
    static constexpr ClaudeStoreReadConsumers cloudTasks() { return {2}; }

    [[nodiscard]] constexpr bool contains(ClaudeStoreReadConsumers other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    [[nodiscard]] constexpr bool empty() const { return rawValue == 0; }
    constexpr ClaudeStoreReadConsumers operator|(ClaudeStoreReadConsumers other) const {
        return {static_cast<std::uint8_t>(rawValue | other.rawValue)};
    }
    constexpr ClaudeStoreReadConsumers operator&(ClaudeStoreReadConsumers other) const {
        return {static_cast<std::uint8_t>(rawValue & other.rawValue)};
    }
    friend constexpr bool operator==(ClaudeStoreReadConsumers, ClaudeStoreReadConsumers) = default;
};

class ClaudechatReadCycle : public CloudTaskReads {
public:
    /// How much of the store a read covers, before the time it runs.
    static constexpr ClaudechatStoreReader::Window readWindow{1800.0};

    /// What the read cycle is handed: the reader and where its store's newest log time is looked up.
    struct Store {
        std::shared_ptr<const ClaudechatStoreReader> reader;
        std::function<std::optional<TimePoint>()> newestLogMtime;
        std::shared_ptr<const VirareCloudTaskSource> cloudTasks;

        /// The chat app's store in its support folder.
        static Store system();
    };

    struct Links : ChannelBasics {
        Port<StoreReadChats> chats;
        Port<ChatRetirements> retirement;
        /// Whether a source's integration is on ("claudechat", "virare").
        Port<const AgentSwitches> switches;
        std::function<bool()> desktopAppRunning;
        /// Where a cloud-task reading lands while Virare is on and the app runs; none lands nowhere.
        Port<CloudTaskLanding> cloudTasks;
        /// The conversations the user removed from the archive.
        Port<DismissedConversations> dismissed;
    };

    ClaudechatReadCycle(CardStore& store, Store source, Links links);
    ~ClaudechatReadCycle();
    ClaudechatReadCycle(const ClaudechatReadCycle&) = delete;
    ClaudechatReadCycle& operator=(const ClaudechatReadCycle&) = delete;

    /// The sweep's step (and a landed discovery scan's): withdraws or retires what is due and reads the
    /// store when something changed there or a consumer joined.
    void presenceTick();
    /// Lands a report on the chat cards in the fixed order; `landedAt` bounds the window (none: nothing is
    /// left out) and `readStartedAt` is when the read began.
    void applyReport(const ClaudechatReadReport& report, std::optional<TimePoint> landedAt,
                     std::optional<TimePoint> readStartedAt);
    /// Discovery stopped: the read in flight lands nothing.
    void cancel();

    [[nodiscard]] bool readInFlight() const { return inFlight_ != nullptr; }
    [[nodiscard]] std::uint64_t readGenerations() const { return generations_; }
    [[nodiscard]] const std::optional<ClaudeStoreReadConsumers>& consumers() const { return consumers_; }
    /// Cloud tasks left the consumers (Virare was turned off).
    void dropCloudTasksConsumer() override;
    /// Blocks until the reads queued so far have run (their landings still wait on the main queue). Tests.
    void waitForReads() { queue_.waitUntilIdle(); }

private:
    void dispatch(ClaudeStoreReadConsumers wanted);
    void land(const std::shared_ptr<std::atomic<bool>>& cancelled, std::uint64_t generation,
              TimePoint readStartedAt, bool includeChats, const ClaudechatReadReport& report,
              const std::optional<VirareCloudReading>& cloud);
    /// The chat integration is off: every store ask goes and the chat cards retire.
    void retireEverything(TimePoint now);

    CardStore& store_;
    Store source_;
    Links links_;
    std::optional<TimePoint> lastLogMtime_;
    /// The read in flight's cancel flag; null when none runs.
    std::shared_ptr<std::atomic<bool>> inFlight_;
    std::uint64_t generations_ = 0;
    std::optional<std::string> lastSummaryLine_;
    /// Whether the last read's copy left files out for its budget: a store past it says so once, at the
    /// first read that leaves any out, not at every read after.
    bool copyCameShort_ = false;
    std::optional<ClaudeStoreReadConsumers> consumers_;
    /// Lets a landing tell that the cycle is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue queue_{"claudechat-read"};
};

} // namespace vidav
