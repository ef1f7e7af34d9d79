// The herdr labels and tab renames of a real AppState sent over a real socket to the scripted herdr: what
// reaches herdr, what comes back into the rosters, and what a herdr that refuses or falls silent leaves.
#include "HerdrTestSupport.h"

#include "ScriptedHerdrServer.h"

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The state speaks to `server` through the socket clients, finding it as socket discovery would.
struct SocketHerdrFixture : HerdrFixture {
    std::unique_ptr<ScriptedHerdrServer> server = std::make_unique<ScriptedHerdrServer>();
    /// Where the cards say herdr listens; read on the main thread only.
    std::string herdrPath = server->path();

    SocketHerdrFixture()
        : HerdrFixture([this](AppStateServices& services) {
              services.herdrClients = socketHerdrClients();
              services.herdrSocketPath = [this](const auto&) {
                  return discoveredHerdrSocket({{{"HERDR_SOCKET_PATH", herdrPath}}});
              };
          }) {}

    void refresh() {
        state().herdr().refreshWorkspaceLabelsIfNeeded(app->clock.now());
        state().herdr().refreshTabLabelsIfNeeded(app->clock.now());
        settle();
    }
};

TEST(HerdrSocketLabels, LabelsComeFromHerdrAndAOnePaneTabTakesTheCardsName) {
    SocketHerdrFixture fixture;
    fixture.server->tabs = JSONValue::parse(R"([{"tab_id":"t1","label":"shell","pane_count":1},
                                                {"tab_id":"t2","label":"both","pane_count":2}])");
    fixture.server->workspaces = JSONValue::parse(R"([{"workspace_id":"w1","label":"~api","number":1}])");
    fixture.refresh();
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "shell");
    EXPECT_EQ(fixture.state().herdr().workspaceRoster().workspaceID("api"), "w1");
    auto methods = fixture.server->methods();
    std::ranges::sort(methods);
    EXPECT_EQ(methods, (std::vector<std::string>{"tab.list", "workspace.list"}));

    fixture.startWitness();
    fixture.panedCard("s1", "p1").cwd = "/w/api";
    fixture.panedCard("s2", "p2").cwd = "/w/web";
    fixture.roster({herdrRow("p1", std::nullopt, "t1"), herdrRow("p2", std::nullopt, "t2")});
    fixture.settle();
    const auto before = fixture.server->lines().size();

    fixture.state().panel().commitRename("s1", "API work", fixture.defaults());
    fixture.settle();
    const auto lines = fixture.server->lines();
    ASSERT_EQ(lines.size(), before + 1);
    const JSONValue rename = JSONValue::parse(lines.back());
    EXPECT_EQ(rename.at("method"), "tab.rename");
    EXPECT_EQ(rename.at("params"), JSONValue::parse(R"({"tab_id":"t1","label":"API work"})"));
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "API work");
    EXPECT_EQ(fixture.server->tabs[0].at("label"), "API work");

    // A tab shared with another pane keeps its label; the name stays on the card.
    fixture.state().panel().commitRename("s2", "Web work", fixture.defaults());
    fixture.settle();
    EXPECT_EQ(fixture.server->lines().size(), before + 1);
    EXPECT_EQ(fixture.cardAt("s2").userDisplayName, "Web work");
}

TEST(HerdrSocketLabels, ARefusedRenameKeepsTheNameOnTheCardAndTheRosterAsItWas) {
    SocketHerdrFixture fixture;
    fixture.server->tabs = JSONValue::parse(R"([{"tab_id":"t1","label":"shell","pane_count":1}])");
    fixture.startWitness();
    fixture.panedCard("s1", "p1").cwd = "/w/api";
    fixture.roster({herdrRow("p1", std::nullopt, "t1")});
    fixture.settle();
    fixture.server->cueReply(JSONValue::parse(R"({"error":{"code":"read_only"}})"));
    fixture.state().panel().commitRename("s1", "API work", fixture.defaults());
    fixture.settle();
    EXPECT_EQ(fixture.cardAt("s1").userDisplayName, "API work");
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "shell");
    EXPECT_EQ(fixture.names().at("pane:p1").lastLabel, "shell");
}

TEST(HerdrSocketLabels, ASilentOrMissingHerdrBacksOffAndASuccessResets) {
    SocketHerdrFixture fixture;
    TestClock& clock = fixture.app->clock;
    fixture.server->cue({.silent = true});
    fixture.server->cue({.silent = true});
    fixture.refresh();
    EXPECT_EQ(fixture.state().herdr().workspaceFetch().backoff, 5);
    EXPECT_EQ(fixture.state().herdr().tabFetch().backoff, 5);

    // herdr goes away: no socket to be found counts as a failure too, and nothing waits for it.
    fixture.server.reset();
    clock.advance(seconds(5));
    fixture.refresh();
    EXPECT_EQ(fixture.state().herdr().workspaceFetch().backoff, 10);
    EXPECT_EQ(fixture.state().herdr().tabFetch().backoff, 10);

    // It comes back: one success each resets the back-off.
    fixture.server = std::make_unique<ScriptedHerdrServer>();
    fixture.server->tabs = JSONValue::parse(R"([{"tab_id":"t1","label":"api"}])");
    fixture.herdrPath = fixture.server->path();
    clock.advance(seconds(10));
    fixture.refresh();
    EXPECT_EQ(fixture.state().herdr().workspaceFetch().backoff, 0);
    EXPECT_EQ(fixture.state().herdr().tabFetch().backoff, 0);
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "api");
}

TEST(HerdrSocketLabels, ATabListOnItsWayWhenTheRostersGoStaleIsUsedButLeavesTheTabsDue) {
    SocketHerdrFixture fixture;
    fixture.startWitness();
    fixture.app->clock.advance(seconds(61));
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    fixture.server->cue({.bytes = [&, answered](const JSONValue& request) {
        answered.wait();
        return R"({"id":")" + request.value("id", "") +
               R"(","result":{"type":"tab_list","tabs":[{"tab_id":"t1","label":"api","pane_count":1}]}})"
               "\n";
    }});
    const auto before = fixture.server->lines().size();
    fixture.state().herdr().refreshTabLabelsIfNeeded(fixture.app->clock.now());
    ASSERT_TRUE(fixture.state().herdr().tabFetch().inFlight);
    // Wait by looking until herdr holds the request, so that the cue is the tab list's.
    const auto giveUp = steady_clock::now() + seconds(30);
    while (fixture.server->lines().size() == before && steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_EQ(fixture.server->methods().size(), before + 1);
    ASSERT_EQ(fixture.server->methods().back(), "tab.list");
    // herdr restates its roster while the list is on its way.
    fixture.roster({});
    EXPECT_TRUE(fixture.state().herdr().tabFetchDirty());
    answer.set_value();
    fixture.settle();
    EXPECT_EQ(fixture.state().herdr().tabRoster().label("t1"), "api");
    EXPECT_EQ(fixture.state().herdr().tabRoster().loadedAt, std::nullopt) << "due again at the next refresh";
}

} // namespace
} // namespace vidav::testing
