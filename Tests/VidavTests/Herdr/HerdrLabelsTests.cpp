// herdr's workspace and tab labels on a real AppState: when they are fetched (at most once a minute unless
// the witness saw a change, never twice at once, with a growing back-off), with which time-outs, and what a
// change seen during a fetch does.
#include "HerdrTestSupport.h"

#include "ZovirOrez/AccountUsage/AccountTag.h"

namespace vidav::testing {
namespace {

using namespace std::chrono;

TEST(HerdrLabels, FailuresBackOffFiveTenTwentyFortySixtyAndASuccessResets) {
    HerdrFixture fixture;
    TestClock& clock = fixture.app->clock;
    AppState& state = fixture.state();
    for (const double expected : {5.0, 10.0, 20.0, 40.0, 60.0, 60.0}) {
        SCOPED_TRACE(expected);
        const TimePoint failedAt = clock.now();
        state.herdr().refreshWorkspaceLabelsIfNeeded(clock.now());
        state.herdr().refreshTabLabelsIfNeeded(clock.now());
        fixture.settle();
        EXPECT_EQ(fixture.herdr.takeRequests(),
                  (std::vector<std::string>{"tab.list 1.5", "workspace.list 1.5"}))
            << "list requests give up after 1.5 s";
        for (const auto* fetch : {&state.herdr().workspaceFetch(), &state.herdr().tabFetch()}) {
            EXPECT_EQ(fetch->backoff, expected);
            EXPECT_EQ(fetch->retryAt, failedAt + duration_cast<Duration>(duration<double>(expected)));
        }
        clock.advance(duration_cast<Duration>(duration<double>(expected)) - milliseconds(1));
        state.herdr().refreshWorkspaceLabelsIfNeeded(clock.now());
        state.herdr().refreshTabLabelsIfNeeded(clock.now());
        fixture.settle();
        EXPECT_TRUE(fixture.herdr.takeRequests().empty()) << "not before the retry time";
        clock.advance(milliseconds(1));
    }
    fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{{"w1", "api", 1}});
    state.herdr().refreshWorkspaceLabelsIfNeeded(clock.now());
    fixture.settle();
    EXPECT_EQ(state.herdr().workspaceFetch().backoff, 0);
    EXPECT_EQ(state.herdr().workspaceFetch().retryAt, std::nullopt);
    EXPECT_EQ(state.herdr().workspaceRoster().labelsByID,
              (std::map<std::string, std::string>{{"w1", "api"}}));
    EXPECT_EQ(state.herdr().tabFetch().backoff, 60) << "each kind backs off on its own";
    fixture.herdr.takeRequests();

    // Without a socket nothing is sent and it counts as a failure all the same.
    fixture.socketPath.reset();
    clock.advance(seconds(61));
    state.herdr().refreshWorkspaceLabelsIfNeeded(clock.now());
    fixture.settle();
    EXPECT_TRUE(fixture.herdr.takeRequests().empty());
    EXPECT_EQ(state.herdr().workspaceFetch().backoff, 5);
    // A transport that cannot be built is a failure too.
    fixture.socketPath = "/run/user/herdr-test.sock";
    fixture.herdr.noTransport = true;
    clock.advance(seconds(5));
    state.herdr().refreshWorkspaceLabelsIfNeeded(clock.now());
    fixture.settle();
    EXPECT_EQ(state.herdr().workspaceFetch().backoff, 10);
    EXPECT_EQ(state.herdr().workspaceRoster().labelsByID.size(), 1u) << "a failure keeps the labels";
}

TEST(HerdrLabels, NothingIsFetchedWithinAMinuteUnlessAnEventClearedTheStamp) {
    HerdrFixture fixture;
    fixture.startWitness();
    TestClock& clock = fixture.app->clock;
    AppState& state = fixture.state();
    for (const auto gap : {seconds(0), seconds(30), seconds(29)}) {
        clock.advance(gap);
        state.cleanupIdleSessions();
        fixture.settle();
    }
    EXPECT_TRUE(fixture.herdr.takeRequests().empty()) << "59 s after the last fetch";
    clock.advance(seconds(1));
    state.cleanupIdleSessions();
    fixture.settle();
    EXPECT_EQ(fixture.herdr.takeRequests(), (std::vector<std::string>{"tab.list 1.5", "workspace.list 1.5"}))
        << "the sweep's re-join fetches once they are a minute old";

    // Those found nobody answering; once their back-off has passed, a resync fetches at once.
    clock.advance(seconds(5));
    fixture.emit(HerdrWitnessSubscriber::Resynced{});
    fixture.settle();
    EXPECT_EQ(fixture.herdr.takeRequests(), (std::vector<std::string>{"tab.list 1.5", "workspace.list 1.5"}));
}

TEST(HerdrLabels, ARosterDuringATabFetchMakesTheNextRefreshFetchAgainButNotForWorkspaces) {
    HerdrFixture fixture;
    fixture.startWitness();
    AppState& state = fixture.state();
    fixture.herdr.hold();
    fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{{"w1", "api", 1}});
    fixture.herdr.tabAnswers.push_back(std::vector<HerdrTab>{{"t1", "Docs", 1}});
    fixture.roster({});
    EXPECT_TRUE(state.herdr().tabFetch().inFlight);
    EXPECT_TRUE(state.herdr().workspaceFetch().inFlight);
    fixture.roster({herdrRow("p1")});
    EXPECT_TRUE(state.herdr().tabFetchDirty());
    fixture.herdr.release();
    fixture.settle();

    EXPECT_EQ(state.herdr().tabRoster().label("t1"), "Docs") << "the list is used";
    EXPECT_EQ(state.herdr().tabRoster().loadedAt, std::nullopt) << "but it is not fresh";
    EXPECT_FALSE(state.herdr().tabFetchDirty());
    EXPECT_TRUE(state.herdr().workspaceRoster().loadedAt.has_value()) << "workspaces have no dirty mark";
    fixture.herdr.takeRequests();
    state.herdr().refreshWorkspaceLabelsIfNeeded(fixture.app->clock.now());
    state.herdr().refreshTabLabelsIfNeeded(fixture.app->clock.now());
    fixture.settle();
    EXPECT_EQ(fixture.herdr.takeRequests(), std::vector<std::string>{"tab.list 1.5"});
    for (const auto& thread : fixture.herdr.threads)
        EXPECT_NE(thread, std::this_thread::get_id()) << "requests run off the main thread";
}

TEST(HerdrLabels, TheLabelsReachTheCardsAndAReplyAfterTheStateIsGoneIsDropped) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.panedCard("k", "p1");
    fixture.panedCard("captured", "p-none", "t2");
    HerdrFixture::hostInTheChatApp(fixture.card("chat"));
    fixture.state().updateSessions(
        [](SessionMap& cards) { cards.at("chat").capturedEnvironment["HERDR_TAB_ID"] = "t2"; });
    HerdrWitnessAgent row = herdrRow("p1");
    row.workspaceID = "w1";
    row.tokensLimit = "  Dev@Example.COM ";
    row.terminalTitleStripped = "✳ Fix the build";
    row.tabID = "t1";
    fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{{"w1", "api", 1}, {"w1", "web", 2}});
    fixture.herdr.tabAnswers.push_back(std::vector<HerdrTab>{{"t1", "Docs", 1}, {"t2", "Other", 2}});
    fixture.roster({row});
    fixture.settle();
    EXPECT_EQ(fixture.state().panel().sessionWorkspaceLabels(),
              (std::map<std::string, std::string>{{"k", "web"}}))
        << "a repeated workspace id: the later";
    EXPECT_EQ(fixture.state().herdr().sessionHerdrAccounts(),
              (std::map<std::string, std::string>{{"k", "dev@example.com"}}));
    EXPECT_EQ(fixture.cardAt("k").herdrTabLabel, "Docs");
    EXPECT_EQ(fixture.cardAt("k").herdrTerminalTitle, "✳ Fix the build");
    EXPECT_EQ(fixture.cardAt("captured").herdrTabLabel, "Other") << "no row: the captured tab";
    EXPECT_EQ(fixture.cardAt("chat").herdrTabLabel, std::nullopt) << "the chat app's card ignores it";
    EXPECT_EQ(fixture.cardAt("k").terminalTabTitle, std::nullopt) << "no Terminal.app here";

    fixture.app->drainTold();
    fixture.state().herdr().rebuildSessionNameInputs(std::nullopt, fixture.defaults());
    EXPECT_EQ(fixture.app->drainTold(), std::vector<AppStateField>{}) << "nothing changed: nothing told";

    fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{{"w1", "late", 1}});
    fixture.emit(HerdrWitnessSubscriber::Resynced{});
    fixture.state().herdr().waitForHerdrRequests();
    fixture.app->state.reset();
    EXPECT_GE(fixture.app->queue.runPending(), 1u) << "the reply arrives and finds no state";
}

TEST(HerdrLabels, AccountHintsAreOnlyAddresses) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {" A@B.io ", "a@b.io"},  {"a@b", "a@b"},
        {"@b.io", std::nullopt}, {"a@", std::nullopt},
        {"a@@b", "a@@b"},        {"a b@c", std::nullopt},
        {"pro", std::nullopt},   {std::nullopt, std::nullopt}};
    for (const auto& [label, hint] : cases)
        EXPECT_EQ(AccountTag::herdrHint(label), hint) << label.value_or("(none)");
}

} // namespace
} // namespace vidav::testing
