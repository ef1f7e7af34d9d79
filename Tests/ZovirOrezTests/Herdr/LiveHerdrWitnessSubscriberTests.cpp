#include "HerdrWitnessTestSupport.h"

namespace vidav {
namespace {

using testing::HerdrWitnessHarness;

struct LiveHerdrWitnessSubscriberTest : ::testing::Test, HerdrWitnessHarness {
    /// herdr lists pane p1 of session S1, working.
    void listOneAgent() { setAgents(JSONValue::array({agent("p1", "S1", "working")})); }
    /// A status line for the joined pane p1, to know the lines before it were handled.
    void marker(const std::string& status = "done") {
        herdr.streamStatus("p1", status);
        takeThrough(Sample{"S1", {WitnessSample::paneStatusFromRaw(status).value(), false}});
    }
};

TEST_F(LiveHerdrWitnessSubscriberTest, StartsOnceReadsTheRosterSubscribesAndBecomesUsableWhenAcknowledged) {
    listOneAgent();
    witness->start();
    witness->start();
    EXPECT_EQ(takeThrough(Usable{true}),
              (std::vector<Event>{Roster{{row("p1", "S1", "working")}},
                                  Sample{"S1", {Status::working, false}}, Usable{true}}));
    EXPECT_EQ(methods(), (std::vector<std::string>{"agent.list", "events.subscribe"}));
    EXPECT_EQ(panesOf(herdr.subscriptions().at(0)), std::vector<std::string>{"p1"});

    // A second acknowledgement, a status line, a rename; a pane nobody is joined to says nothing.
    herdr.streamEvent({{"result", {{"type", "subscription_started"}}}});
    herdr.streamStatus("p7", "idle");
    herdr.streamEvent(
        {{"event", "tab.renamed"}, {"data", {{"type", "tab_renamed"}, {"tab_id", "t1"}, {"label", "api"}}}});
    herdr.streamStatus("p1", "blocked");
    EXPECT_EQ(takeThrough(Sample{"S1", {Status::blocked, false}}),
              (std::vector<Event>{TabRenamed{"t1", "api"}, Sample{"S1", {Status::blocked, false}}}));
    EXPECT_EQ(witness->firstUsableAt(), start);

    witness->stop();
    EXPECT_EQ(take(), std::vector<Event>{Usable{false}}) << "the joins it drops get no sample";
    witness->start();
    witness->tick();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(count("agent.list"), 1) << "a stopped witness stays stopped";
}

TEST_F(LiveHerdrWitnessSubscriberTest, WithoutASocketItSaysUnusableOnceAndBacksOffUpToThirtySeconds) {
    setPath(std::nullopt);
    witness->start();
    witness->waitUntilIdle();
    std::vector<double> attempts{0};
    int asked = pathAsks;
    for (double seconds = 0.5; seconds <= 100; seconds += 0.5) {
        tickAt(seconds);
        if (pathAsks != asked)
            attempts.push_back(seconds);
        asked = pathAsks;
    }
    EXPECT_EQ(attempts, (std::vector<double>{0, 1, 3, 7, 15, 31, 61, 91}));
    EXPECT_EQ(take(), std::vector<Event>{Usable{false}});
}

TEST_F(LiveHerdrWitnessSubscriberTest, AnUnacknowledgedSubscriptionIsDroppedAfterFiveSeconds) {
    listOneAgent();
    herdr.cue({});               // the roster is read as usual
    herdr.cue({.silent = true}); // the subscription is never acknowledged
    witness->start();
    witness->waitUntilIdle();
    ASSERT_TRUE(awaitSubscriptionRequests(1));
    EXPECT_EQ(take(), (std::vector<Event>{Roster{{row("p1", "S1", "working")}},
                                          Sample{"S1", {Status::working, false}}}));
    herdr.streamStatus("p1", "idle");
    const Event idle = Sample{"S1", {Status::idle, false}};
    EXPECT_EQ(takeThrough(idle), std::vector<Event>{idle})
        << "a joined pane's status counts before the acknowledgement";
    tickAt(4.9);
    EXPECT_EQ(witness->link(), Link::subscribing);
    tickAt(5.0);
    EXPECT_EQ(witness->link(), Link::none);
    EXPECT_EQ(take(), std::vector<Event>{Usable{false}});
    tickAt(5.9);
    EXPECT_EQ(count("agent.list"), 1) << "the next attempt waits a second";
    tickAt(6.0);
    EXPECT_EQ(takeThrough(Usable{true}),
              (std::vector<Event>{Roster{{row("p1", "S1", "working")}},
                                  Sample{"S1", {Status::working, false}}, Usable{true}}));
    EXPECT_EQ(count("events.subscribe"), 2);
}

TEST_F(LiveHerdrWitnessSubscriberTest, ChurnRereadsTheRosterOnlyAfterTheReplayWindowAndTheDebounce) {
    listOneAgent();
    startSubscribed();
    const JSONValue churn = {{"event", "pane.closed"}, {"data", {{"type", "pane_closed"}}}};
    at(0.5);
    herdr.streamEvent(churn);
    marker();
    EXPECT_EQ(count("agent.list"), 1) << "herdr replays churn right after the acknowledgement";
    at(2.0);
    herdr.streamEvent(churn);
    EXPECT_EQ(takeThrough(Resynced{}), std::vector<Event>{Resynced{}});
    EXPECT_EQ(count("agent.list"), 2);
    at(2.1);
    herdr.streamEvent(churn);
    marker("idle");
    EXPECT_EQ(count("agent.list"), 2) << "a roster landed 0.1 s ago";
    at(2.25);
    herdr.streamEvent(churn);
    takeThrough(Resynced{});
    EXPECT_EQ(count("agent.list"), 3);
}

TEST_F(LiveHerdrWitnessSubscriberTest, UnchangedRostersAreRestatedEveryFourthReadOrWhenAsked) {
    listOneAgent();
    startSubscribed();
    const std::vector<Event> restatement{Roster{{row("p1", "S1", "working")}},
                                         Sample{"S1", {Status::working, false}}};
    for (const double seconds : {29.9, 30.0, 60.0, 90.0}) {
        tickAt(seconds);
        EXPECT_EQ(take(), seconds < 30 ? std::vector<Event>{} : std::vector<Event>{Resynced{}}) << seconds;
    }
    tickAt(120);
    EXPECT_EQ(take(), restatement);
    tickAt(150);
    EXPECT_EQ(take(), std::vector<Event>{Resynced{}});
    witness->requestRestatement();
    tickAt(180);
    EXPECT_EQ(take(), restatement);
    // A changed roster is restated at once.
    setAgents(JSONValue::array({agent("p1", "S1", "idle")}));
    tickAt(210);
    EXPECT_EQ(take(),
              (std::vector<Event>{Roster{{row("p1", "S1", "idle")}}, Sample{"S1", {Status::idle, false}}}));
    EXPECT_EQ(count("events.subscribe"), 1) << "resyncs keep the subscription";
}

TEST_F(LiveHerdrWitnessSubscriberTest, TrustLapsesAfterTwoFailedResyncsOnceTheFirstIsThirtySecondsOld) {
    listOneAgent();
    startSubscribed();
    herdr.cueReply({{"error", {{"code", "busy"}}}});
    tickAt(30);
    EXPECT_TRUE(take().empty()) << "one failed resync changes nothing visible";
    herdr.cueReply({{"error", {{"code", "busy"}}}});
    tickAt(60);
    EXPECT_EQ(take(), std::vector<Event>{Usable{false}});
    EXPECT_EQ(witness->link(), Link::subscribed);
    EXPECT_EQ(count("events.subscribe"), 1);
    // The next good read restates and trusts the feed again.
    tickAt(90);
    EXPECT_EQ(take(), (std::vector<Event>{Roster{{row("p1", "S1", "working")}},
                                          Sample{"S1", {Status::working, false}}, Usable{true}}));
}

TEST_F(LiveHerdrWitnessSubscriberTest,
       AnOversizedLineClosesTheSubscriptionAndTheNextAttemptWaitsThirtySeconds) {
    listOneAgent();
    startSubscribed();
    at(10);
    herdr.stream(std::string(HerdrSubscriptionConnection::maximumFrameBytes + 1, 'x'));
    ASSERT_TRUE(awaitLink(Link::none));
    tickAt(39.9);
    EXPECT_EQ(count("agent.list"), 1);
    tickAt(40);
    EXPECT_EQ(count("agent.list"), 2);
    takeThrough(Usable{true});
    EXPECT_TRUE(awaitSubscriptionRequests(2));
}

TEST_F(LiveHerdrWitnessSubscriberTest,
       AServerThatEndsTheStreamIsAFailedAttemptAndLinesOfTheOldConnectionAreIgnored) {
    listOneAgent();
    startSubscribed();
    at(3);
    herdr.endSubscription();
    ASSERT_TRUE(awaitLink(Link::none));
    tickAt(3.5);
    EXPECT_EQ(count("agent.list"), 1) << "a second of back-off";
    tickAt(4);
    // Lost for a second only: the feed stayed usable, and the roster is restated.
    EXPECT_EQ(
        takeThrough(Sample{"S1", {Status::working, false}}),
        (std::vector<Event>{Roster{{row("p1", "S1", "working")}}, Sample{"S1", {Status::working, false}}}));
    EXPECT_TRUE(awaitSubscriptionRequests(2));
    awaitSubscribed();

    // The back-off (2 s after the second failure) returns to a second once the new subscription has stood
    // acknowledged for a second and a tick has seen it.
    tickAt(5.5);
    at(6);
    herdr.endSubscription();
    ASSERT_TRUE(awaitLink(Link::none));
    tickAt(6.9);
    EXPECT_EQ(count("agent.list"), 2);
    tickAt(7);
    EXPECT_EQ(count("agent.list"), 3);
}

} // namespace
} // namespace vidav
