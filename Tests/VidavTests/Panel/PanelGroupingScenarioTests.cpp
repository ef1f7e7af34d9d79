// The panel's groups as the application state derives them from real hook payloads, and a card drop that
// stores its order and is applied on the next derivation.
#include "ZovirOrez/SessionList/PanelCardHomeStore.h"
#include "ZovirOrez/SessionList/PanelCardOrderStore.h"

#include "PanelHookScenario.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

struct HeaderAndIds {
    std::string header;
    Strings ids;
    bool operator==(const HeaderAndIds&) const = default;
};

std::vector<HeaderAndIds> drawnGroups(const PanelGroups& groups) {
    std::vector<HeaderAndIds> drawn;
    for (const auto& group : groups.groups)
        drawn.push_back({group.header, group.ids});
    return drawn;
}

void PrintTo(const HeaderAndIds& group, std::ostream* out) {
    *out << group.header << ":";
    for (const auto& id : group.ids)
        *out << " " << id;
}

TEST(PanelGroupingScenarioTests, HookDrivenCardsFormTheGroupsAndACardDropIsStoredAndApplied) {
    testing::PanelHookScenario scenario;
    AppState& state = *scenario.state;
    const std::string codexRoot = (testing::testHome() / "Documents" / "Codex").string();

    scenario.start("api-a", "/work/a/api");
    scenario.clock.advance(1min);
    scenario.start("api-b", "/work/b/api");
    scenario.clock.advance(1min);
    scenario.start("site-old", "/work/site");
    scenario.clock.advance(1min);
    scenario.start("site-new", "/work/site");
    scenario.prompt("site-new");
    scenario.preTool("site-new", "Bash");
    scenario.clock.advance(1min);
    scenario.send({{"hook_event_name", "SessionStart"},
                   {"session_id", "codex-thread"},
                   {"cwd", codexRoot + "/wt-3"},
                   {"_source", "codex"}});
    scenario.start("waiting", "/work/site");
    const auto held = scenario.permission("waiting", "ask-1");
    ASSERT_EQ(state.cards().at("waiting").status, AgentActivity::needsInput);

    const auto& groups = state.panelGroups(state.hiddenSessionIds());
    EXPECT_EQ(groups.pinned, Strings{"waiting"});
    EXPECT_EQ(drawnGroups(groups), (std::vector<HeaderAndIds>{
                                       {"a/api", {"api-a"}},
                                       {"b/api", {"api-b"}},
                                       {"site", {"site-new", "site-old"}},
                                       {"No workspace \u00b7 Codex app", {"codex-thread"}},
                                   }));

    // The older card dragged to the top of its group: the order is stored and drawn.
    state.moveCard("site-old", *state.pinKey("site-old"), "site", "site", 0, {"site-new", "site-old"},
                   scenario.settings);
    EXPECT_EQ(PanelCardOrderStore::load(scenario.settings).byGroup.at("site"),
              (Strings{"site-old", "site-new"}));
    EXPECT_EQ(state.panelGroups(state.hiddenSessionIds()).groups.at(2),
              (PanelGroup{"site", {"site-old", "site-new"}}));

    // A card dragged into another folder's group lives there: its own group goes, its home is stored.
    state.moveCard("api-a", *state.pinKey("api-a"), "a/api", "site", 1, {"site-old", "site-new"},
                   scenario.settings);
    EXPECT_EQ(PanelCardHomeStore::load(scenario.settings).home("claude|/work/a/api"), "site");
    EXPECT_EQ(drawnGroups(state.panelGroups(state.hiddenSessionIds())),
              (std::vector<HeaderAndIds>{
                  {"b/api", {"api-b"}},
                  {"site", {"site-old", "api-a", "site-new"}},
                  {"No workspace \u00b7 Codex app", {"codex-thread"}},
              }));
}

} // namespace
} // namespace vidav
