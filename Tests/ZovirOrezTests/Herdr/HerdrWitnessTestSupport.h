// A live herdr witness against the scripted herdr: no tick interval, ticked by hand under a clock the test
// moves, its events collected as they leave the witness's queue.
#pragma once

#include "ScriptedHerdrServer.h"
#include "ZovirOrez/Herdr/LiveHerdrWitnessSubscriber.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vidav::testing {

struct HerdrWitnessHarness {
    using Event = HerdrWitnessSubscriber::Event;
    using Sample = HerdrWitnessSubscriber::Sample;
    using Usable = HerdrWitnessSubscriber::Usable;
    using Roster = HerdrWitnessSubscriber::Roster;
    using Resynced = HerdrWitnessSubscriber::Resynced;
    using TabRenamed = HerdrWitnessSubscriber::TabRenamed;
    using Status = WitnessSample::PaneStatus;

    IoThread io;
    ScriptedHerdrServer herdr;
    const TimePoint start = TimePoint{} + std::chrono::hours(490'000);
    /// Read from the witness's queue while the test moves it.
    std::atomic<Duration::rep> elapsed = 0;
    std::atomic<int> pathAsks = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::string> path = herdr.path();
    std::vector<Event> events;
    std::shared_ptr<LiveHerdrWitnessSubscriber> witness;

    HerdrWitnessHarness() {
        HerdrWitnessSubscriber::Options options;
        options.socketPath = [this] {
            ++pathAsks;
            const std::lock_guard guard(lock);
            return path;
        };
        options.clock = VidavClock{[this] { return start + Duration(elapsed.load()); }};
        options.onEvent = [this](Event event) {
            const std::lock_guard guard(lock);
            events.push_back(std::move(event));
            changed.notify_all();
        };
        witness = std::make_shared<LiveHerdrWitnessSubscriber>(std::move(options), io.context());
    }
    ~HerdrWitnessHarness() { witness.reset(); }

    void setPath(std::optional<std::string> to) {
        const std::lock_guard guard(lock);
        path = std::move(to);
    }
    /// Moves the clock to `seconds` after the start.
    void at(double seconds) {
        elapsed = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)).count();
    }
    void tickAt(double seconds) {
        at(seconds);
        witness->tick();
        witness->waitUntilIdle();
    }
    std::vector<Event> take() {
        witness->waitUntilIdle();
        const std::lock_guard guard(lock);
        return std::exchange(events, {});
    }
    /// Waits (generously, for a loaded machine) until an event equal to `wanted` has been reported, and
    /// takes every event up to and including it.
    std::vector<Event> takeThrough(const Event& wanted) {
        std::unique_lock guard(lock);
        const bool seen = changed.wait_for(guard, std::chrono::seconds(60),
                                           [&] { return std::ranges::find(events, wanted) != events.end(); });
        EXPECT_TRUE(seen) << "the awaited event never came";
        if (!seen)
            return std::exchange(events, {});
        const auto end = std::ranges::find(events, wanted) + 1;
        std::vector<Event> taken(events.begin(), end);
        events.erase(events.begin(), end);
        return taken;
    }
    /// Started at 0 s and acknowledged: the roster read, the subscription and `usable(true)`.
    std::vector<Event> startSubscribed() {
        witness->start();
        return takeThrough(Usable{true});
    }
    using Link = LiveHerdrWitnessSubscriber::Link;
    /// Waits (by looking, generously) until the witness's subscription is `wanted`.
    bool awaitLink(Link wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (witness->link() != wanted)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::yield();
        return true;
    }
    void awaitSubscribed() { ASSERT_TRUE(awaitLink(Link::subscribed)); }
    /// Waits until the scripted herdr has read `wanted` subscription requests.
    bool awaitSubscriptionRequests(std::size_t wanted) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (herdr.subscriptions().size() < wanted)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::yield();
        return herdr.subscriptions().size() == wanted;
    }
    std::vector<std::string> methods() const { return herdr.methods(); }
    long count(const std::string& method) const { return std::ranges::count(herdr.methods(), method); }
    /// The panes of a subscription request, in order.
    static std::vector<std::string> panesOf(const JSONValue& request) {
        std::vector<std::string> panes;
        for (const JSONValue& entry : request.at("params").at("subscriptions"))
            if (entry.contains("pane_id"))
                panes.push_back(entry.at("pane_id"));
        return panes;
    }
    static JSONValue agent(const std::string& pane, const std::string& session, const std::string& status) {
        JSONValue row = {{"pane_id", pane}, {"agent_status", status}};
        if (!session.empty())
            row["agent_session"] = {{"kind", "id"}, {"value", session}};
        return row;
    }
    static HerdrWitnessAgent row(const std::string& pane, const std::string& session,
                                 const std::string& status) {
        HerdrWitnessAgent decoded{.paneID = pane, .agentStatus = status};
        if (!session.empty())
            decoded.sessionID = session;
        return decoded;
    }
    void setAgents(JSONValue agents) {
        herdr.change([&](ScriptedHerdrServer& server) { server.agents = std::move(agents); });
    }
};

} // namespace vidav::testing
