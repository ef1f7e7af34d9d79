// The herdr witness's events applied to a real AppState: readings through the status driver, the orphan
// permissions they settle, the loss of use, tab renames and resyncs, and the subscriber's start and stop
// off the main thread.
#include "HerdrTestSupport.h"

#include "ZovirOrez/SessionFacts/SessionNameStore.h"

namespace vidav::testing {
namespace {

using namespace std::chrono;
using Status = WitnessSample::PaneStatus;

/// A permission whose hook named no tool use: a pane reading may settle it.
HeldConnection queueOrphanPermission(AppStateFixture& app, const std::string& sessionId,
                                     const std::string& promptId) {
    HeldConnection connection;
    JSONValue payload{
        {"hook_event_name", "PermissionRequest"}, {"tool_name", "Bash"}, {"session_id", sessionId}};
    app.state->permissionQueue().emplace_back(parseHookEvent(payload), connection.channel(), promptId, true);
    return connection;
}

TEST(HerdrWitnessEvents, TheSubscriberStartsAndStopsOffTheMainThreadAndOnlyOnce) {
    HerdrFixture fixture;
    fixture.state().startSessionDiscovery();
    fixture.state().startSessionDiscovery();
    fixture.state().herdr().waitForWitnessQueue();
    EXPECT_EQ(fixture.subscribersMade, 1);
    ASSERT_NE(fixture.state().herdr().witnessSubscriber(), nullptr);
    EXPECT_EQ(fixture.witness->options().tickInterval, 1.0);
    EXPECT_EQ(fixture.witness->options().resyncInterval, 30.0);
    EXPECT_EQ(fixture.witness->options().socketPath(), fixture.socketPath);

    fixture.state().stopSessionDiscovery();
    EXPECT_EQ(fixture.state().herdr().witnessSubscriber(), nullptr) << "forgotten before it stops";
    fixture.state().herdr().waitForWitnessQueue();
    fixture.app->queue.runPending();
    EXPECT_EQ(fixture.witness->takeCalls(), (std::vector<std::string>{"start", "stop"}));
    for (const auto& thread : fixture.witness->threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(fixture.state().herdr().herdrWitnessUsable(), false) << "the stop reports the loss of use";
}

TEST(HerdrWitnessEvents, ReadingsReachTheLiveCarrierAndSettleOrphansUnlessBlocked) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.card("s1");
    fixture.card("codex-term", "codex");
    struct Case {
        const char* name;
        std::string session;
        Status status;
        bool settles;
    };
    for (const Case& each :
         {Case{"blocked", "s1", Status::blocked, false}, Case{"unknown", "s1", Status::unknown, false},
          Case{"idle", "s1", Status::idle, true}, Case{"working", "s1", Status::working, true},
          Case{"done", "s1", Status::done, true},
          Case{"a local Codex terminal", "codex-term", Status::idle, false}}) {
        SCOPED_TRACE(each.name);
        fixture.state().permissionQueue().clear();
        const HeldConnection held = queueOrphanPermission(*fixture.app, each.session, "ask");
        fixture.emit(HerdrWitnessSubscriber::Sample{each.session, {each.status, false}});
        EXPECT_EQ(fixture.cardAt(each.session).witnessStatus, each.status);
        EXPECT_EQ(fixture.state().permissions().empty(), each.settles);
        EXPECT_EQ(held.written->size(), each.settles ? 1u : 0u);
        const std::string reason = "witness-" + std::string(WitnessSample::rawValue(each.status));
        const bool said = std::ranges::any_of(fixture.app->logLines, [&](const std::string& line) {
            return line.find(reason) != std::string::npos;
        });
        EXPECT_EQ(said, each.settles) << reason;
        fixture.app->logLines.clear();
    }
    fixture.emit(HerdrWitnessSubscriber::Sample{"nobody", {Status::working, false}});
    EXPECT_FALSE(fixture.state().cards().contains("nobody")) << "no carrier: dropped";
}

TEST(HerdrWitnessEvents, LosingUseClearsOnlyTheCardsThatHoldAReading) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.card("read");
    fixture.card("unread");
    fixture.emit(HerdrWitnessSubscriber::Sample{"read", {Status::working, false}});
    fixture.emit(HerdrWitnessSubscriber::Usable{true});
    EXPECT_EQ(fixture.state().herdr().herdrWitnessUsable(), true);
    EXPECT_EQ(fixture.cardAt("read").witnessStatus, Status::working) << "usable(true) feeds nothing";

    fixture.app->drainTold();
    fixture.emit(HerdrWitnessSubscriber::Usable{false});
    EXPECT_EQ(fixture.state().herdr().herdrWitnessUsable(), false);
    EXPECT_EQ(fixture.cardAt("read").witnessStatus, std::nullopt);
    EXPECT_EQ(fixture.cardAt("unread").witnessStatus, std::nullopt);
    const auto told = fixture.app->drainTold();
    EXPECT_EQ(std::ranges::count(told, AppStateField::herdrWitnessUsable), 1);
}

TEST(HerdrWitnessEvents, ARenamedUnknownTabForcesTheNextFetchAndStillReconciles) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.herdr.tabAnswers.push_back(std::vector<HerdrTab>{{"t1", "Docs", 1}});
    fixture.roster({});
    fixture.settle();
    ASSERT_TRUE(fixture.state().herdr().tabRoster().loadedAt.has_value());
    fixture.herdr.takeRequests();

    SessionNameStore::write({{"claude|/w", {.name = "Mine", .tabID = "t2", .lastLabel = "Mine"}}},
                            fixture.defaults());
    fixture.emit(HerdrWitnessSubscriber::TabRenamed{"t1", "Notes"});
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "Notes") << "a known tab takes its new label";
    EXPECT_TRUE(fixture.state().herdr().tabRoster().loadedAt.has_value());

    fixture.emit(HerdrWitnessSubscriber::TabRenamed{"t2", "Elsewhere"});
    EXPECT_FALSE(fixture.state().herdr().tabRoster().loadedAt.has_value()) << "an unknown tab: fetch again";
    EXPECT_TRUE(fixture.herdr.takeRequests().empty()) << "but not from the event";
    EXPECT_TRUE(SessionNameStore::all(fixture.defaults()).empty()) << "renamed elsewhere: the name goes";
}

TEST(HerdrWitnessEvents, AResyncMarksTheLabelsStaleAndRebuildsNothing) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.panedCard("k", "p1");
    fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{{"w1", "api", 1}});
    fixture.herdr.tabAnswers.push_back(std::vector<HerdrTab>{});
    HerdrWitnessAgent row = herdrRow("p1");
    row.workspaceID = "w1";
    row.paneName = "build";
    fixture.roster({row});
    fixture.settle();
    EXPECT_EQ(fixture.state().panel().sessionWorkspaceLabels(),
              (std::map<std::string, std::string>{{"k", "api"}}));
    EXPECT_EQ(fixture.herdr.takeRequests(), (std::vector<std::string>{"tab.list 1.5", "workspace.list 1.5"}));

    // The card's pane moves without a roster: a resync does not see it.
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("k").capturedEnvironment.clear(); });
    fixture.app->drainTold();
    fixture.emit(HerdrWitnessSubscriber::Resynced{});
    EXPECT_EQ(fixture.state().panel().sessionPaneNames(),
              (std::map<std::string, std::string>{{"k", "build"}}));
    fixture.state().herdr().waitForHerdrRequests();
    EXPECT_EQ(fixture.herdr.takeRequests(), (std::vector<std::string>{"tab.list 1.5", "workspace.list 1.5"}))
        << "both label lists are fetched again at once";
    fixture.settle();
}

} // namespace
} // namespace vidav::testing
