// herdr's rows joined to cards: which card a row of a pane goes to when rows repeat, when one session has
// several cards, when a daemon or the desktop chat app hosts it, and when its cards are dead.
#include "HerdrTestSupport.h"

#include "AgentStandIn.h"
#include "TestPaths.h"

namespace vidav::testing {
namespace {

using namespace std::chrono;
using Panes = std::map<std::string, std::string>;

TEST(HerdrJoin, RepeatedPanesAndSessionsGoToTheLaterRow) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.card("s1").isTombstone = true;
    fixture.panedCard("k", "p1");
    HerdrWitnessAgent first = herdrRow("p1", "s1");
    first.paneName = "first";
    HerdrWitnessAgent second = herdrRow("p2", "s1");
    second.paneName = "second";
    HerdrWitnessAgent again = herdrRow("p2", "s1");
    again.paneName = "again";
    fixture.roster({first, second, again});

    EXPECT_EQ(fixture.state().herdr().herdrRosterByPane().at("p2").paneName, "again") << "a pane's later row";
    const auto joined = fixture.state().herdr().rosterRowsBySession();
    ASSERT_TRUE(joined.contains("s1"));
    EXPECT_EQ(joined.at("s1").paneName, "again") << "of two rows naming one session, the later";
    // The earlier row's pane is left, and the card that captured it takes it: its session is dead.
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"k", "p1"}, {"s1", "p2"}}));
    EXPECT_EQ(fixture.state().panel().sessionPaneNames(),
              (std::map<std::string, std::string>{{"k", "first"}, {"s1", "again"}}));
}

TEST(HerdrJoin, AHookCardAndACensusCardTakeTheRowOnlyThroughTheLiveCarrier) {
    HerdrFixture fixture;
    fixture.startWitness();
    const TimePoint started = fixture.app->clock.now() - minutes(5);
    SessionSnapshot& hook = fixture.card("s1");
    hook.cliPid = 4242;
    hook.cliStartTime = started;
    SessionSnapshot& census = fixture.card("claude-list:abc");
    census.cliPid = 4242;
    census.cliStartTime = started;
    census.claudeAgentListIdentity = ClaudeAgentList::Identity{.profile = "/h/.claude", .sessionID = "s1"};
    census.lastActivity = hook.lastActivity + seconds(1);
    fixture.roster({herdrRow("p1", "s1")});
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"claude-list:abc", "p1"}})) << "one process: the freshest card";

    // Two processes claim the session: it runs in two places and neither card gets the row.
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("claude-list:abc").cliPid = 4343; });
    EXPECT_EQ(fixture.joinedPanes(), Panes{});
}

TEST(HerdrJoin, ADaemonHostedCodexCardJoinsOnlyThroughAProvenSeatAndReadsUnknown) {
    HerdrFixture fixture;
    fixture.startWitness();
    SessionSnapshot& codex = fixture.card("c1", "codex");
    codex.codexDaemonHosted = true;
    codex.cwd = "/w/api";
    codex.capturedEnvironment["HERDR_PANE_ID"] = "p1";
    HerdrWitnessAgent named = herdrRow("p1", "c1");
    named.agent = "codex";
    named.cwd = "/w/other";
    fixture.roster({named});
    EXPECT_EQ(fixture.joinedPanes(), Panes{}) << "neither by session id nor by the captured pane";

    HerdrWitnessAgent seat = herdrRow("p9");
    seat.agent = "codex";
    seat.cwd = "/w/api";
    fixture.roster({named, seat});
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"c1", "p9"}})) << "the one Codex pane in its folder";

    fixture.emit(HerdrWitnessSubscriber::Sample{"c1", {WitnessSample::PaneStatus::working, false}});
    EXPECT_EQ(fixture.cardAt("c1").witnessStatus, WitnessSample::PaneStatus::unknown)
        << "the daemon's Codex is not what the pane shows";
}

TEST(HerdrJoin, ALiveCardRescuesThePaneOfADeadSessionAlsoFromADeadHolder) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.card("dead").exitSealed = true;
    fixture.panedCard("heir", "p1");
    fixture.panedCard("orphan-heir", "p2");
    fixture.panedCard("polite", "p3");
    fixture.card("alive");
    fixture.roster({herdrRow("p1", "dead"), herdrRow("p2", "gone"), herdrRow("p3", "alive")});
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"alive", "p3"}, {"heir", "p1"}, {"orphan-heir", "p2"}}))
        << "the sealed card loses p1, a session without cards leaves p2, a live one keeps p3";

    // A card that is dead itself rescues nothing.
    fixture.state().updateSessions([](SessionMap& cards) { cards.at("heir").isTombstone = true; });
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"alive", "p3"}, {"dead", "p1"}, {"orphan-heir", "p2"}}));
}

TEST(HerdrJoin, ADesktopHostedReferenceGoesOnlyToACardWhoseProcessLives) {
    HerdrFixture fixture;
    fixture.startWitness();
    HerdrFixture::hostInTheChatApp(fixture.card("s-chat"));
    AgentStandIn helper(paths::agentStandIn, {"wait"});
    fixture.panedCard("k", "p1").cliPid = helper.pid();
    fixture.roster({herdrRow("p1", "s-chat")});
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"k", "p1"}})) << "a real, running helper";
    fixture.emit(HerdrWitnessSubscriber::Sample{"s-chat", {WitnessSample::PaneStatus::working, false}});
    EXPECT_EQ(fixture.cardAt("s-chat").witnessStatus, WitnessSample::PaneStatus::unknown)
        << "the chat app's session is read as unknown";

    helper.kill();
    EXPECT_EQ(fixture.joinedPanes(), Panes{}) << "a zombie";
    helper.reap();
    EXPECT_EQ(fixture.joinedPanes(), Panes{}) << "gone";

    struct Case {
        const char* name;
        std::optional<std::int32_t> pid;
        bool archived;
        bool joins;
    };
    for (const Case& each : {Case{"no pid", std::nullopt, false, true},
                             Case{"no pid, archived", {}, true, false}, Case{"pid 0", 0, true, true}}) {
        SCOPED_TRACE(each.name);
        fixture.state().updateSessions([&](SessionMap& cards) {
            cards.at("k").cliPid = each.pid;
            cards.at("k").archived = each.archived;
        });
        EXPECT_EQ(fixture.joinedPanes().contains("k"), each.joins);
    }
}

TEST(HerdrJoin, EmptyRowsJoinNothingAndACardWithoutAPaneNeedsItsOwnSession) {
    HerdrFixture fixture;
    fixture.startWitness();
    fixture.panedCard("k", "p1");
    EXPECT_EQ(fixture.joinedPanes(), Panes{});
    fixture.roster({herdrRow("p1")});
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"k", "p1"}})) << "a row without a session: the capturing card";
    fixture.roster({herdrRow("p1", "k")});
    EXPECT_EQ(fixture.joinedPanes(), (Panes{{"k", "p1"}}));
}

} // namespace
} // namespace vidav::testing
