// The placements of cards that herdr's witness joins to its panes, on a real AppState: the workspace group
// the card's own label names, and the pane and seat every joined card carries, hidden or not.
#include "HerdrTestSupport.h"

namespace vidav::testing {
namespace {

TEST(HerdrPlacements, AJoinedCardSitsInItsWorkspaceAndEveryJoinedCardKeepsItsPane) {
    // The real hiding rules, so that the folder pattern hides a card.
    HerdrFixture fixture(
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
    fixture.startWitness();
    fixture.panedCard("k", "p1").cwd = "/work/api";
    fixture.panedCard("quiet", "p2").cwd = "/srv/secret/tool";
    fixture.card("loose").cwd = "/work/web";
    fixture.defaults().setValue("hiddenSessionCwdPatterns", "secret");
    HerdrWitnessAgent row = herdrRow("p1", std::string("k"));
    row.workspaceID = "w1";
    HerdrWitnessAgent other = herdrRow("p2", std::string("someone-else"));
    other.workspaceID = "w1";
    fixture.herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{{"w1", "~platform", 1}});
    fixture.roster({row, other});
    fixture.settle();
    ASSERT_EQ(fixture.state().panel().sessionWorkspaceLabels().at("k"), "~platform");

    const auto placements = fixture.state().visibilityPlacements();
    ASSERT_EQ(placements.size(), 3u);
    VisibilityPlacement expected;
    expected.kind = VisibilityPlacement::Kind::group;
    expected.groupKind = VisibilityPlacement::GroupKind::workspace;
    expected.groupId = "w1";
    expected.pane = "p1";
    expected.seat = VisibilityPlacement::Seat::herdrRef;
    EXPECT_EQ(placements.at("k"), expected);

    VisibilityPlacement hidden;
    hidden.kind = VisibilityPlacement::Kind::hidden;
    hidden.hiddenReason = "pattern";
    hidden.pane = "p2";
    hidden.seat = VisibilityPlacement::Seat::captured;
    EXPECT_EQ(placements.at("quiet"), hidden);

    EXPECT_EQ(placements.at("loose").groupKind, VisibilityPlacement::GroupKind::folder);
    EXPECT_EQ(placements.at("loose").groupId, "web");
    EXPECT_EQ(placements.at("loose").pane, std::nullopt);
}

} // namespace
} // namespace vidav::testing
