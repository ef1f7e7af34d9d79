// The live herdr witness: it reads herdr's agent roster, holds one "events.subscribe" connection for the
// panes joined to sessions, re-reads the roster every resync interval and when panes come and go, joins
// panes to sessions from the roster and the panes cards were captured in, and says whether the feed can be
// trusted.
#pragma once

#include "ZovirOrez/Herdr/HerdrSubscriptionConnection.h"
#include "ZovirOrez/Herdr/HerdrWitnessSubscriber.h"
#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/SerialQueueLink.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace asio {
class io_context;
}

namespace vidav {

/// All state lives on the witness's own serial queue; every public operation only queues work there.
/// Roster reads and subscription starts block that queue, each within 2.0 s. Lines and closes arrive on
/// the I/O thread and are queued with their connection's generation, so a replaced connection's are
/// dropped. Its own ticks are I/O-thread timers that queue the due work.
class LiveHerdrWitnessSubscriber final : public HerdrWitnessSubscriber {
public:
    using Seconds = std::chrono::duration<double>;

    static constexpr Seconds reconnectBackoffFloor{1.0};
    static constexpr Seconds reconnectBackoffCap{30.0};
    /// Churn this soon after the acknowledgement is herdr replaying what the roster already holds.
    static constexpr Seconds replayDiscountWindow{1.0};
    static constexpr Seconds churnResyncDebounce{0.25};
    static constexpr double defaultResyncInterval = 30.0;
    static constexpr Seconds acknowledgementTimeout{5.0};
    static constexpr Seconds backoffResetStabilityWindow{1.0};
    static constexpr int resyncFailuresBeforeTrustLapses = 2;
    static constexpr int quietResyncsPerKeepalive = 3;
    /// The handshake of a subscription and every roster read.
    static constexpr double requestTimeout = 2.0;

    LiveHerdrWitnessSubscriber(Options options, asio::io_context& io);
    ~LiveHerdrWitnessSubscriber() override;

    void start() override;
    void stop() override;
    /// Runs the due work at the clock's time; an owner that gave no tick interval calls it.
    void tick();
    void noteCapturedPane(const std::string& sessionId, const std::string& paneID) override;
    void forgetCapturedPane(const std::string& sessionId) override;
    void requestRestatement() override;

    /// Blocks until the work queued so far has run. Tests use it in place of sleeping.
    void waitUntilIdle() { queue_.waitUntilIdle(); }
    enum class Link { none, subscribing, subscribed };
    /// The subscription as it stands once the work queued so far has run. Not from the witness's own queue.
    Link link();

private:
    struct Capture {
        std::string pane;
        std::uint64_t sequence = 0;
        TimePoint notedAt;
    };
    using Joins = std::map<std::string, std::string>; // pane id → session id
    using Reason = HerdrSubscriptionConnection::CloseReason;

    void emit(Event event) { report(std::move(event)); }
    std::expected<std::vector<HerdrWitnessAgent>, JumpFailure> fetchRoster(const std::string& path) const;
    std::optional<std::string> socketPath() const;

    void attempt(TimePoint now);
    void openSubscription(const std::string& path, TimePoint now);
    void handle(const JSONValue& line, std::uint64_t generation);
    void acknowledgeSubscription(TimePoint now);
    void handleClose(Reason reason, std::uint64_t generation);
    void tearDownConnection(TimePoint now);
    void failAttempt(TimePoint now);
    void forgiveBackoffIfStable(TimePoint now);
    void runDueWork(TimePoint now);
    void resync(TimePoint now);
    void noteFailedResync(TimePoint now);
    void expireTrustIfLapsed(TimePoint now);
    void applyRoster(std::vector<HerdrWitnessAgent> rows, TimePoint now);
    void rescheduleTick();

    Joins rebuiltJoins(TimePoint now);
    void refreshJoins(TimePoint now, bool sampleEveryJoin);
    void resubscribeIfPaneSetChanged(TimePoint now);
    std::vector<std::string> joinedPanes() const;

    asio::io_context& io_;
    bool running_ = false;
    bool stopped_ = false;
    std::shared_ptr<HerdrSubscriptionConnection> connection_;
    std::uint64_t generation_ = 0;
    std::vector<std::string> subscribedPanes_;
    std::optional<TimePoint> subscribeInstant_;
    bool acknowledged_ = false;
    std::optional<TimePoint> ackDeadlineAt_;
    std::vector<HerdrWitnessAgent> rosterRows_;
    std::map<std::string, HerdrWitnessAgent> rosterByPane_;
    Joins joins_;
    std::map<std::string, Capture> captured_;
    std::uint64_t capturedSequence_ = 0;
    std::optional<bool> usable_;
    std::optional<TimePoint> lostAt_;
    Duration backoff_;
    std::optional<TimePoint> nextAttemptAt_;
    std::optional<TimePoint> backoffResetDueAt_;
    std::optional<TimePoint> nextResyncAt_;
    std::optional<TimePoint> lastResyncAt_;
    int consecutiveResyncFailures_ = 0;
    std::optional<TimePoint> firstFailedResyncAt_;
    bool restatementOwed_ = true;
    int quietResyncsSinceRestatement_ = 0;
    CancelHandle pendingTick_;
    std::optional<TimePoint> pendingDeadline_;

    // The link outlives the queue: the queue's last jobs still hand it to the timers they arm. It is closed
    // before the queue goes, so the I/O thread queues nothing more; it only holds the queue's address.
    std::shared_ptr<SerialQueueLink> link_ = std::make_shared<SerialQueueLink>(queue_);
    // Last, so it goes first: the queue finishes its work while everything above is still there.
    SerialQueue queue_{"herdr-witness"};
};

} // namespace vidav
