#include "HerdrWitnessTestSupport.h"

namespace vidav {
namespace {

using testing::HerdrWitnessHarness;

HerdrWitnessHarness::Sample sample(const std::string& session, WitnessSample::PaneStatus status) {
    return {session, {status, false}};
}

struct HerdrWitnessJoinsTest : ::testing::Test, HerdrWitnessHarness {};

TEST_F(HerdrWitnessJoinsTest, ARosterRowBeatsACaptureAndTheLastNotedCaptureWins) {
    setAgents(JSONValue::array({agent("p1", "S1", "working"), agent("p2", "", "idle")}));
    startSubscribed();
    witness->noteCapturedPane("S9", "p1");
    EXPECT_TRUE(take().empty()) << "herdr's own row holds p1";
    witness->noteCapturedPane("A", "p2");
    EXPECT_EQ(take(), std::vector<Event>{sample("A", Status::idle)});
    awaitSubscribed();
    witness->noteCapturedPane("B", "p2");
    EXPECT_EQ(take(), (std::vector<Event>{sample("A", Status::unknown), sample("B", Status::idle)}));
    witness->noteCapturedPane("B", "p2");
    EXPECT_TRUE(take().empty()) << "the same pair again";
    // The capture that lost p1 to the row was dropped: when the row lets go of its session, S9 stays out.
    setAgents(JSONValue::array({agent("p1", "", "working"), agent("p2", "", "idle")}));
    at(25);
    witness->noteCapturedPane("B", "p2");
    tickAt(30);
    EXPECT_EQ(take(), (std::vector<Event>{Roster{{row("p1", "", "working"), row("p2", "", "idle")}},
                                          sample("S1", Status::unknown), sample("B", Status::idle)}));
    awaitSubscribed();
    witness->noteCapturedPane("", "p2");
    witness->noteCapturedPane("C", "");
    witness->forgetCapturedPane("nobody");
    EXPECT_TRUE(take().empty());
    witness->forgetCapturedPane("B");
    EXPECT_EQ(take(), std::vector<Event>{sample("B", Status::unknown)});
}

TEST_F(HerdrWitnessJoinsTest, ACaptureNotNotedForThirtySecondsIsDroppedWithAnUnknownSample) {
    setAgents(JSONValue::array({agent("p1", "", "working"), agent("p2", "", "blocked")}));
    startSubscribed();
    witness->noteCapturedPane("A", "p1");
    awaitSubscribed();
    at(10);
    witness->noteCapturedPane("B", "p2");
    EXPECT_EQ(take(), (std::vector<Event>{sample("A", Status::working), sample("B", Status::blocked)}));
    awaitSubscribed();
    tickAt(29.9);
    EXPECT_TRUE(take().empty());
    tickAt(30);
    // The resubscriptions owe a restatement, so every remaining join is sampled again.
    EXPECT_EQ(take(), (std::vector<Event>{Roster{{row("p1", "", "working"), row("p2", "", "blocked")}},
                                          sample("A", Status::unknown), sample("B", Status::blocked)}));
}

TEST_F(HerdrWitnessJoinsTest, ACapturedPaneHerdrDoesNotListJoinsAtTheNextRosterThatListsIt) {
    startSubscribed();
    witness->noteCapturedPane("A", "p9");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(herdr.subscriptions().size(), 1u);
    setAgents(JSONValue::array({agent("p9", "", "working")}));
    at(20);
    witness->noteCapturedPane("A", "p9"); // the sweep notes it again, so it does not grow old
    tickAt(30);
    EXPECT_EQ(take(), (std::vector<Event>{Roster{{row("p9", "", "working")}}, sample("A", Status::working)}));
    awaitSubscribed();
    EXPECT_EQ(panesOf(herdr.subscriptions().back()), std::vector<std::string>{"p9"});
}

TEST_F(HerdrWitnessJoinsTest, AChangedPaneSetResubscribesUnlessThereIsNoSocketPath) {
    setAgents(JSONValue::array({agent("p1", "", "idle"), agent("p2", "", "idle")}));
    startSubscribed();
    EXPECT_TRUE(panesOf(herdr.subscriptions().at(0)).empty());
    at(2);
    witness->noteCapturedPane("A", "p1");
    EXPECT_EQ(take(), std::vector<Event>{sample("A", Status::idle)});
    awaitSubscribed();
    ASSERT_EQ(herdr.subscriptions().size(), 2u);
    EXPECT_EQ(panesOf(herdr.subscriptions().at(1)), std::vector<std::string>{"p1"});
    EXPECT_NE(herdr.subscriptions().at(0).at("id"), herdr.subscriptions().at(1).at("id"));
    herdr.streamStatus("p1", "working");
    EXPECT_EQ(takeThrough(sample("A", Status::working)), std::vector<Event>{sample("A", Status::working)});

    setPath(std::nullopt);
    witness->noteCapturedPane("B", "p2");
    EXPECT_EQ(take(), std::vector<Event>{sample("B", Status::idle)});
    EXPECT_EQ(witness->link(), Link::subscribed) << "without a path the old subscription stays";
    EXPECT_EQ(herdr.subscriptions().size(), 2u);
    herdr.streamStatus("p1", "done");
    takeThrough(sample("A", Status::done));
}

TEST_F(HerdrWitnessJoinsTest, TheReplacedSubscriptionsCloseIsIgnored) {
    setAgents(JSONValue::array({agent("p1", "", "idle")}));
    startSubscribed();
    witness->noteCapturedPane("A", "p1");
    take();
    awaitSubscribed();
    // The witness closed the older connection itself; its close report carries the old generation.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!herdr.subscriptionClosedByClient(0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(herdr.subscriptionClosedByClient(0));
    herdr.streamStatus("p1", "working");
    takeThrough(sample("A", Status::working));
    tickAt(1);
    EXPECT_EQ(witness->link(), Link::subscribed);
    EXPECT_EQ(count("agent.list"), 1) << "no new attempt";
}

} // namespace
} // namespace vidav
