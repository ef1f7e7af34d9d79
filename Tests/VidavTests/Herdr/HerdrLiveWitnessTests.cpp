// The live herdr witness inside a real AppState: herdr's streamed lines reach the cards through the status
// driver, and the witness's trust and resyncs reach the state's label rosters.
#include "HerdrTestSupport.h"
#include "MainQueuePolling.h"
#include "ScriptedHerdrServer.h"
#include "ZovirOrez/Herdr/LiveHerdrWitnessSubscriber.h"
#include "ZovirOrez/Support/IoThread.h"

#include <atomic>

namespace vidav::testing {
namespace {

using Status = WitnessSample::PaneStatus;
using namespace std::chrono_literals;

struct HerdrLiveWitnessTest : ::testing::Test {
    IoThread io;
    ScriptedHerdrServer herdrSocket;
    /// The witness's time, read on its queue while the test moves it.
    std::atomic<Duration::rep> witnessElapsed = 0;
    std::shared_ptr<LiveHerdrWitnessSubscriber> live;
    HerdrFixture fixture{[this](AppStateServices& services) {
        services.herdrSubscribers = [this](HerdrWitnessSubscriber::Options options) {
            // Ticked by hand here, under a clock of the test's own.
            options.tickInterval.reset();
            options.clock =
                VidavClock{[this] { return TimePoint{} + 490'000h + Duration(witnessElapsed.load()); }};
            live = std::make_shared<LiveHerdrWitnessSubscriber>(std::move(options), io.context());
            return live;
        };
    }};

    HerdrLiveWitnessTest() {
        fixture.socketPath = herdrSocket.path();
        herdrSocket.agents = JSONValue::parse(
            R"([{"pane_id":"p1","agent_session":{"kind":"id","value":"c1"},"agent_status":"idle"},
                {"pane_id":"p2","agent_status":"working"}])");
    }
    ~HerdrLiveWitnessTest() override {
        // `live` keeps the witness past the state, and its stopping reports to the state's main queue from
        // the witness's own thread: it stops, and its queue drains, while that queue is still there.
        if (!live)
            return;
        state().herdr().stopWitnessSubscriber();
        state().herdr().waitForWitnessQueue();
        live->waitUntilIdle();
    }

    AppState& state() { return fixture.state(); }
    /// Applies what the witness has reported until `condition` holds.
    template <typename Condition> bool until(Condition condition) {
        return runQueueUntil(
            fixture.app->queue,
            [&] {
                if (live)
                    live->waitUntilIdle();
                return condition();
            },
            60'000ms);
    }
    void tickWitnessAt(double seconds) {
        witnessElapsed = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)).count();
        live->tick();
        live->waitUntilIdle();
        fixture.app->queue.runPending();
    }
};

TEST_F(HerdrLiveWitnessTest, AStreamedStatusReachesTheJoinedCardAndLosingTrustClearsTheReadings) {
    fixture.card("c1");
    fixture.card("unread");
    fixture.startWitness();
    ASSERT_TRUE(until([&] { return state().herdr().herdrWitnessUsable() == true; }));
    EXPECT_EQ(fixture.cardAt("c1").witnessStatus, Status::idle) << "the roster's reading";
    EXPECT_EQ(state().herdr().herdrRoster().size(), 2u);

    herdrSocket.streamStatus("p1", "working");
    ASSERT_TRUE(until([&] { return fixture.cardAt("c1").witnessStatus == Status::working; }));
    EXPECT_EQ(fixture.cardAt("unread").witnessStatus, std::nullopt);

    state().herdr().stopWitnessSubscriber();
    state().herdr().waitForWitnessQueue();
    ASSERT_TRUE(until([&] { return state().herdr().herdrWitnessUsable() == false; }));
    EXPECT_EQ(fixture.cardAt("c1").witnessStatus, std::nullopt) << "the unusable input took the reading";
    EXPECT_EQ(live->firstUsableAt(), TimePoint{} + 490'000h);
}

TEST_F(HerdrLiveWitnessTest, AQuietResyncMarksBothLabelRostersStale) {
    fixture.card("c1");
    fixture.startWitness();
    ASSERT_TRUE(until([&] { return state().herdr().herdrWitnessUsable() == true; }));
    fixture.settle();
    fixture.herdr.takeRequests();
    {
        const std::lock_guard guard(fixture.herdr.lock);
        fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{});
        fixture.herdr.tabAnswers.push_back(std::vector<HerdrTab>{});
    }
    // Past the label fetches' back-off, so only staleness decides.
    fixture.app->clock.advance(5s);
    tickWitnessAt(30);
    fixture.settle();
    EXPECT_EQ(fixture.herdr.takeRequests(), (std::vector<std::string>{"tab.list 1.5", "workspace.list 1.5"}));
    EXPECT_EQ(std::ranges::count(herdrSocket.methods(), "agent.list"), 2) << "the resync read the roster";
}

} // namespace
} // namespace vidav::testing
