#include "ZovirOrez/Herdr/LiveHerdrWitnessSubscriber.h"

#include "ZovirOrez/Herdr/HerdrClient.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>

namespace vidav {

namespace {

Duration witnessDuration(std::chrono::duration<double> seconds) {
    return std::chrono::duration_cast<Duration>(seconds);
}

} // namespace

LiveHerdrWitnessSubscriber::LiveHerdrWitnessSubscriber(Options options, asio::io_context& io)
    : HerdrWitnessSubscriber(std::move(options)), io_(io), backoff_(witnessDuration(reconnectBackoffFloor)) {}

LiveHerdrWitnessSubscriber::~LiveHerdrWitnessSubscriber() {
    // On the queue, behind the work already there: no later job arms a tick, and the last armed one is
    // cancelled where the tick handle lives.
    queue_.async([this] {
        running_ = false;
        stopped_ = true;
        pendingTick_.cancel();
    });
    link_->close();
}

// ---- What the owner calls ----

void LiveHerdrWitnessSubscriber::start() {
    queue_.async([this] {
        if (running_ || stopped_)
            return;
        running_ = true;
        rescheduleTick();
        attempt(options().clock());
    });
}

void LiveHerdrWitnessSubscriber::stop() {
    queue_.async([this] {
        if (stopped_)
            return;
        running_ = false;
        stopped_ = true;
        pendingTick_.cancel();
        pendingTick_ = {};
        pendingDeadline_.reset();
        tearDownConnection(options().clock());
        if (usable_ != false) {
            usable_ = false;
            emit(Usable{false});
        }
        rosterRows_.clear();
        rosterByPane_.clear();
        joins_.clear();
        captured_.clear();
        consecutiveResyncFailures_ = 0;
        firstFailedResyncAt_.reset();
        restatementOwed_ = true;
    });
}

void LiveHerdrWitnessSubscriber::tick() {
    queue_.async([this] { runDueWork(options().clock()); });
}

void LiveHerdrWitnessSubscriber::requestRestatement() {
    queue_.async([this] { restatementOwed_ = true; });
}

void LiveHerdrWitnessSubscriber::noteCapturedPane(const std::string& sessionId, const std::string& paneID) {
    queue_.async([this, sessionId, paneID] {
        if (stopped_ || sessionId.empty() || paneID.empty())
            return;
        const TimePoint now = options().clock();
        captured_.insert_or_assign(sessionId, Capture{paneID, ++capturedSequence_, now});
        refreshJoins(now, false);
        resubscribeIfPaneSetChanged(now);
    });
}

void LiveHerdrWitnessSubscriber::forgetCapturedPane(const std::string& sessionId) {
    queue_.async([this, sessionId] {
        if (stopped_ || captured_.erase(sessionId) == 0)
            return;
        const TimePoint now = options().clock();
        refreshJoins(now, false);
        resubscribeIfPaneSetChanged(now);
    });
}

LiveHerdrWitnessSubscriber::Link LiveHerdrWitnessSubscriber::link() {
    std::promise<Link> now;
    queue_.async([this, &now] {
        now.set_value(!connection_ ? Link::none : acknowledged_ ? Link::subscribed : Link::subscribing);
    });
    return now.get_future().get();
}

// ---- Connecting ----

std::optional<std::string> LiveHerdrWitnessSubscriber::socketPath() const {
    auto path = options().socketPath ? options().socketPath() : std::nullopt;
    if (path && path->empty())
        return std::nullopt;
    return path;
}

std::expected<std::vector<HerdrWitnessAgent>, JumpFailure>
LiveHerdrWitnessSubscriber::fetchRoster(const std::string& path) const {
    auto transport = HerdrSocketTransport::make(path, requestTimeout);
    if (!transport)
        return std::unexpected(JumpFailure::multiplexerUnreachable("herdr socket path"));
    return HerdrClient(std::make_shared<HerdrSocketTransport>(std::move(*transport))).agentListFull();
}

void LiveHerdrWitnessSubscriber::attempt(TimePoint now) {
    if (!running_ || stopped_ || connection_)
        return;
    if (nextAttemptAt_ && now < *nextAttemptAt_)
        return;
    const auto path = socketPath();
    if (!path)
        return failAttempt(options().clock());
    auto rows = fetchRoster(*path);
    if (!rows)
        return failAttempt(options().clock());
    const TimePoint fetched = options().clock();
    applyRoster(std::move(*rows), fetched);
    openSubscription(*path, fetched);
}

void LiveHerdrWitnessSubscriber::openSubscription(const std::string& path, TimePoint now) {
    if (!running_ || stopped_ || connection_)
        return;
    auto connection = HerdrSubscriptionConnection::make(io_, path, requestTimeout);
    if (!connection)
        return failAttempt(now);
    const std::uint64_t generation = ++generation_;
    std::vector<std::string> panes = joinedPanes();
    // The handlers run on the I/O thread; the link queues their work only while this witness exists.
    const bool started = connection->start(
        subscribeRequest(panes),
        [this, link = link_, generation](const JSONValue& line) {
            link->post([this, generation, line] { handle(line, generation); });
        },
        [this, link = link_, generation](Reason reason) {
            link->post([this, generation, reason] { handleClose(reason, generation); });
        });
    if (!started)
        return failAttempt(options().clock());
    connection_ = std::move(connection);
    subscribedPanes_ = std::move(panes);
    acknowledged_ = false;
    subscribeInstant_.reset();
    ackDeadlineAt_ = options().clock() + witnessDuration(acknowledgementTimeout);
    rescheduleTick();
}

void LiveHerdrWitnessSubscriber::handle(const JSONValue& line, std::uint64_t generation) {
    if (generation != generation_ || !running_ || stopped_)
        return;
    const TimePoint now = options().clock();
    const Classification sort = classify(line);
    using Kind = Classification::Kind;
    switch (sort.kind) {
    case Kind::paneStatus:
        if (const auto joined = joins_.find(sort.id); joined != joins_.end())
            emit(Sample{joined->second, WitnessSample{sort.status, false}});
        break;
    case Kind::tabRenamed:
        emit(TabRenamed{sort.id, sort.label});
        break;
    case Kind::acknowledgement:
        acknowledgeSubscription(now);
        break;
    case Kind::churn:
        if (subscribeInstant_ && now - *subscribeInstant_ >= witnessDuration(replayDiscountWindow) &&
            (!lastResyncAt_ || now - *lastResyncAt_ >= witnessDuration(churnResyncDebounce)))
            resync(now);
        break;
    case Kind::otherGlobal:
    case Kind::unrecognised:
        break;
    }
}

void LiveHerdrWitnessSubscriber::acknowledgeSubscription(TimePoint now) {
    if (acknowledged_)
        return;
    acknowledged_ = true;
    ackDeadlineAt_.reset();
    subscribeInstant_ = now;
    backoffResetDueAt_ = now + witnessDuration(backoffResetStabilityWindow);
    lostAt_.reset();
    if (usable_ != true) {
        usable_ = true;
        emit(Usable{true});
    }
    rescheduleTick();
}

void LiveHerdrWitnessSubscriber::handleClose(Reason reason, std::uint64_t generation) {
    if (generation != generation_)
        return;
    connection_.reset();
    subscribedPanes_.clear();
    subscribeInstant_.reset();
    acknowledged_ = false;
    ackDeadlineAt_.reset();
    backoffResetDueAt_.reset();
    restatementOwed_ = true;
    if (!running_ || stopped_)
        return;
    if (reason == Reason::frameTooLarge)
        backoff_ = witnessDuration(reconnectBackoffCap);
    failAttempt(options().clock());
}

void LiveHerdrWitnessSubscriber::tearDownConnection(TimePoint now) {
    auto old = std::exchange(connection_, nullptr);
    ++generation_;
    subscribedPanes_.clear();
    subscribeInstant_.reset();
    acknowledged_ = false;
    ackDeadlineAt_.reset();
    backoffResetDueAt_.reset();
    if (!lostAt_)
        lostAt_ = now;
    restatementOwed_ = true;
    if (old)
        old->stop();
}

void LiveHerdrWitnessSubscriber::failAttempt(TimePoint now) {
    if (!lostAt_)
        lostAt_ = now;
    restatementOwed_ = true;
    nextAttemptAt_ = now + backoff_;
    backoff_ = std::min(backoff_ * 2, witnessDuration(reconnectBackoffCap));
    if (!usable_) {
        usable_ = false;
        emit(Usable{false});
    } else {
        expireTrustIfLapsed(now);
    }
    rescheduleTick();
}

void LiveHerdrWitnessSubscriber::forgiveBackoffIfStable(TimePoint now) {
    if (!backoffResetDueAt_ || now < *backoffResetDueAt_)
        return;
    backoffResetDueAt_.reset();
    backoff_ = witnessDuration(reconnectBackoffFloor);
    nextAttemptAt_.reset();
}

// ---- Due work and the roster ----

void LiveHerdrWitnessSubscriber::runDueWork(TimePoint now) {
    if (!running_ || stopped_)
        return;
    expireTrustIfLapsed(now);
    if (!connection_)
        return attempt(now);
    if (!acknowledged_) {
        if (ackDeadlineAt_ && now >= *ackDeadlineAt_) {
            tearDownConnection(now);
            failAttempt(now);
        }
        return;
    }
    forgiveBackoffIfStable(now);
    if (nextResyncAt_ && now >= *nextResyncAt_)
        resync(now);
}

void LiveHerdrWitnessSubscriber::resync(TimePoint now) {
    nextResyncAt_ = now + witnessDuration(Seconds(options().resyncInterval));
    const auto path = socketPath();
    if (!path)
        return noteFailedResync(options().clock());
    auto rows = fetchRoster(*path);
    if (!rows)
        return noteFailedResync(options().clock());
    const TimePoint fetched = options().clock();
    lostAt_.reset();
    applyRoster(std::move(*rows), fetched);
    if (usable_ != true) {
        usable_ = true;
        emit(Usable{true});
    }
    resubscribeIfPaneSetChanged(fetched);
}

void LiveHerdrWitnessSubscriber::noteFailedResync(TimePoint now) {
    ++consecutiveResyncFailures_;
    restatementOwed_ = true;
    if (!firstFailedResyncAt_)
        firstFailedResyncAt_ = now;
    if (consecutiveResyncFailures_ >= resyncFailuresBeforeTrustLapses && !lostAt_)
        lostAt_ = firstFailedResyncAt_;
    expireTrustIfLapsed(now);
    rescheduleTick();
}

void LiveHerdrWitnessSubscriber::expireTrustIfLapsed(TimePoint now) {
    if (usable_ != true || !lostAt_ || now - *lostAt_ < options().constants.witnessTrustWindow)
        return;
    usable_ = false;
    emit(Usable{false});
}

void LiveHerdrWitnessSubscriber::applyRoster(std::vector<HerdrWitnessAgent> rows, TimePoint now) {
    consecutiveResyncFailures_ = 0;
    firstFailedResyncAt_.reset();
    const bool restate = restatementOwed_ || usable_ != true || lostAt_ || rows != rosterRows_ ||
                         quietResyncsSinceRestatement_ > quietResyncsPerKeepalive - 1;
    rosterRows_ = std::move(rows);
    rosterByPane_.clear();
    for (const HerdrWitnessAgent& row : rosterRows_)
        rosterByPane_.insert_or_assign(row.paneID, row);
    lastResyncAt_ = now;
    nextResyncAt_ = now + witnessDuration(Seconds(options().resyncInterval));
    rescheduleTick();
    if (!restate) {
        ++quietResyncsSinceRestatement_;
        emit(Resynced{});
        refreshJoins(now, false);
        return;
    }
    restatementOwed_ = false;
    quietResyncsSinceRestatement_ = 0;
    emit(Roster{rosterRows_});
    refreshJoins(now, true);
}

void LiveHerdrWitnessSubscriber::rescheduleTick() {
    if (!options().tickInterval || !running_ || stopped_)
        return;
    const TimePoint now = options().clock();
    std::optional<TimePoint> earliest;
    const auto consider = [&earliest](std::optional<TimePoint> due) {
        if (due && (!earliest || *due < *earliest))
            earliest = due;
    };
    if (!connection_)
        consider(nextAttemptAt_.value_or(now));
    else if (!acknowledged_)
        consider(ackDeadlineAt_);
    consider(backoffResetDueAt_);
    if (acknowledged_)
        consider(nextResyncAt_);
    if (usable_ == true && lostAt_)
        consider(*lostAt_ + options().constants.witnessTrustWindow);
    const Duration interval = witnessDuration(Seconds(*options().tickInterval));
    const Duration resync = witnessDuration(Seconds(options().resyncInterval));
    const Duration delay =
        std::clamp(earliest ? *earliest - now : resync, interval, std::max(interval, resync));
    const TimePoint deadline = now + delay;
    if (pendingTick_.isValid() && !pendingTick_.isCancelled() && pendingDeadline_ &&
        *pendingDeadline_ <= deadline)
        return;

    // A cancelled tick frees its timer on the I/O thread, the only thread that touches it once it waits.
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    CancelHandle tick(cancelled, [timer, io = &io_] { asio::post(*io, [timer] { timer->cancel(); }); });
    pendingTick_.cancel();
    pendingTick_ = tick;
    pendingDeadline_ = deadline;
    timer->async_wait([this, timer, link = link_, tick](std::error_code error) {
        if (error || tick.isCancelled())
            return;
        link->post([this, tick] {
            if (tick.isCancelled() || stopped_)
                return;
            pendingTick_ = {};
            pendingDeadline_.reset();
            runDueWork(options().clock());
            rescheduleTick();
        });
    });
}

// ---- The joins ----

std::vector<std::string> LiveHerdrWitnessSubscriber::joinedPanes() const {
    std::vector<std::string> panes;
    panes.reserve(joins_.size());
    for (const auto& [pane, session] : joins_)
        panes.push_back(pane);
    return panes;
}

LiveHerdrWitnessSubscriber::Joins LiveHerdrWitnessSubscriber::rebuiltJoins(TimePoint now) {
    Joins joins;
    std::set<std::string> claimed;
    // Later rows win, for a pane and for a session alike.
    for (auto row = rosterRows_.rbegin(); row != rosterRows_.rend(); ++row) {
        if (!row->sessionID || row->sessionID->empty() || joins.contains(row->paneID) ||
            claimed.contains(*row->sessionID))
            continue;
        joins.emplace(row->paneID, *row->sessionID);
        claimed.insert(*row->sessionID);
    }
    std::erase_if(captured_, [&](const auto& entry) {
        return joins.contains(entry.second.pane) ||
               now - entry.second.notedAt >= options().constants.witnessTrustWindow;
    });
    // The most recent note wins a pane; herdr must list the pane now.
    std::vector<std::pair<std::string, const Capture*>> captures;
    for (const auto& [session, capture] : captured_)
        captures.emplace_back(session, &capture);
    std::ranges::sort(captures, [](const auto& left, const auto& right) {
        return left.second->sequence > right.second->sequence;
    });
    for (const auto& [session, capture] : captures) {
        if (!rosterByPane_.contains(capture->pane) || joins.contains(capture->pane) ||
            claimed.contains(session))
            continue;
        joins.emplace(capture->pane, session);
        claimed.insert(session);
    }
    return joins;
}

void LiveHerdrWitnessSubscriber::refreshJoins(TimePoint now, bool sampleEveryJoin) {
    const Joins old = std::exchange(joins_, rebuiltJoins(now));
    std::set<std::string> joinedNow;
    for (const auto& [pane, session] : joins_)
        joinedNow.insert(session);
    std::set<std::string> lost;
    for (const auto& [pane, session] : old)
        if (!joinedNow.contains(session))
            lost.insert(session);
    for (const std::string& session : lost)
        emit(Sample{session, WitnessSample{WitnessSample::PaneStatus::unknown, false}});
    for (const auto& [pane, session] : joins_) {
        if (!sampleEveryJoin)
            if (const auto before = old.find(pane); before != old.end() && before->second == session)
                continue;
        const auto row = rosterByPane_.find(pane);
        const auto status = row == rosterByPane_.end()
                                ? WitnessSample::PaneStatus::unknown
                                : WitnessSample::paneStatusFromRaw(row->second.agentStatus)
                                      .value_or(WitnessSample::PaneStatus::unknown);
        emit(Sample{session, WitnessSample{status, false}});
    }
}

void LiveHerdrWitnessSubscriber::resubscribeIfPaneSetChanged(TimePoint now) {
    if (!connection_)
        return;
    if (joinedPanes() == subscribedPanes_)
        return;
    const auto path = socketPath();
    if (!path)
        return;
    tearDownConnection(now);
    openSubscription(*path, now);
}

} // namespace vidav
