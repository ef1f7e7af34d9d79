// Thinning the panel's groups: the view filter, the spotlights, the focus lens and the at-limit spotlight.
#include "ZovirOrez/SessionList/FocusLens.h"
#include "ZovirOrez/SessionList/LimitNoticePlan.h"
#include "ZovirOrez/SessionList/LimitSpotlight.h"
#include "ZovirOrez/SessionList/PanelViewFilter.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using FilterIds = std::set<std::string>;

const TimePoint kFilterNow = TimePoint{} + 500h;

SessionSnapshot filterCard(AgentActivity status, Duration inBucket = 1min) {
    SessionSnapshot card(std::nullopt, VidavClock{[] { return kFilterNow; }});
    card.status = status;
    card.enteredBucketAt = kFilterNow - inBucket;
    return card;
}

SessionSnapshot stalledCard(AgentActivity status = AgentActivity::idle,
                            std::string sentence = "Limit reached", TimePoint at = kFilterNow - 2min) {
    SessionSnapshot card = filterCard(status);
    card.limitStall = LimitStall{std::move(sentence), std::nullopt, at};
    return card;
}

TEST(PanelViewFilterTests, AllHidesEveryKindButNeedsInputAndCountsPerGroup) {
    const SessionMap sessions = {
        {"w1", filterCard(AgentActivity::working)},
        {"w2", filterCard(AgentActivity::workingBackground)},
        {"n1", filterCard(AgentActivity::needsInput)},
        {"d1", filterCard(AgentActivity::idle)},
        {"p1", filterCard(AgentActivity::finishedFlare)},
        {"i1", filterCard(AgentActivity::idle)},
        {"v1", filterCard(AgentActivity::working)},
        {"i2", filterCard(AgentActivity::idle)},
    };
    const std::vector<PanelGroup> groups = {
        {"A", {"w1", "n1", "d1", "ghost", "p1"}}, {"B", {"w2", "i1", "v1", "i2"}}, {"C", {"w2"}}};
    // d1 is both sealed and pending: it counts as done, never as pending.
    const FilterIds sealed = {"d1"}, pending = {"d1", "p1"}, always = {"v1"};
    const auto filtered = applyViewFilter(groups, sessions, PanelViewFilter::all, sealed, pending, always);
    const std::vector<FilteredPanelGroup> expected = {
        {groups[0], {"n1", "ghost"}, 1, 0, 1, 1},
        {groups[1], {"v1"}, 1, 2, 0, 0},
        {groups[2], {}, 1, 0, 0, 0}, // every input group yields one result
    };
    EXPECT_EQ(filtered, expected);

    EXPECT_EQ(applyViewFilter(groups, sessions, PanelViewFilter::none, sealed, pending, {})[1].visibleIds,
              groups[1].ids);
    // A done card stays when only pending cards are hidden, though it is pending too.
    const PanelViewFilter pendingOnly{false, true, false, false};
    const auto onlyPending = applyViewFilter(groups, sessions, pendingOnly, sealed, pending, {});
    EXPECT_EQ(onlyPending[0].visibleIds, (std::vector<std::string>{"w1", "n1", "d1", "ghost"}));
    EXPECT_EQ(onlyPending[0].hiddenPending, 1);
}

TEST(PanelViewFilterTests, SpotlightLeavesGroupsAloneForAnEmptySetAndDropsWhatItEmpties) {
    const std::vector<PanelGroup> groups = {{"A", {"a1", "a2", "a3"}}, {"B", {"b1"}}, {"C", {"c1", "c2"}}};
    EXPECT_EQ(applyPinSpotlight(groups, {}), groups);
    EXPECT_EQ(applyPinSpotlight(groups, {"zz"}), std::vector<PanelGroup>{});
    const std::vector<PanelGroup> narrowed = {{"A", {"a1", "a3"}}, {"C", {"c2"}}};
    EXPECT_EQ(applyPinSpotlight(groups, {"c2", "a3", "a1"}), narrowed);
    EXPECT_EQ(applyPrioritySpotlight(groups, {"c2", "a3", "a1"}), narrowed);
    EXPECT_EQ(applyPrioritySpotlight(groups, {}), groups);
}

TEST(PanelViewFilterTests, FinishingLastsLessThanTheGrace) {
    const auto finished = [](Duration ago, bool suppressed, AgentActivity status) {
        SessionSnapshot card = filterCard(status, ago);
        card.flareSuppressed = suppressed;
        return !focusFinishingIds({{"s", card}}, kFilterNow).empty();
    };
    EXPECT_TRUE(finished(4900ms, false, AgentActivity::finishedFlare));
    EXPECT_FALSE(finished(5000ms, false, AgentActivity::finishedFlare));
    EXPECT_FALSE(finished(4900ms, true, AgentActivity::finishedFlare));
    EXPECT_FALSE(finished(1s, false, AgentActivity::idle));
    EXPECT_EQ(FocusScope{}.onCount(), 2);

    // Asked of some ids only: those of them that finish, a gone one left out.
    const SessionMap cards = {{"a", filterCard(AgentActivity::finishedFlare, 1s)},
                              {"b", filterCard(AgentActivity::finishedFlare, 1s)},
                              {"c", filterCard(AgentActivity::finishedFlare, 6s)}};
    const std::set<std::string> among = {"b", "c", "gone"};
    EXPECT_EQ(focusFinishingIds(cards, kFilterNow, &among), std::set<std::string>{"b"});
    EXPECT_EQ(focusFinishingIds(cards, kFilterNow), (std::set<std::string>{"a", "b"}));
}

TEST(PanelViewFilterTests, LensKeepsTheScopesSwitchedOnAndCountsItsResidue) {
    const SessionMap sessions = {{"w", filterCard(AgentActivity::working)},
                                 {"b", filterCard(AgentActivity::workingBackground)},
                                 {"i", filterCard(AgentActivity::idle)},
                                 {"f", filterCard(AgentActivity::finishedFlare)}};
    const FilterIds pending = {"i"}, parked = {"elsewhere"}, finishing = {"f"};
    const struct {
        FocusScope scope;
        FilterIds alive;
    } cases[] = {
        {{true, false, false}, {"w", "b", "f"}},
        {{false, true, false}, {"i"}},
        {{false, false, true}, {"elsewhere"}}, // taken as given, session or not
        {{true, true, true}, {"w", "b", "f", "i", "elsewhere"}},
        {{false, false, false}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(focusAliveIds(sessions, pending, parked, c.scope, finishing), c.alive) << c.scope.onCount();

    const std::vector<PanelGroup> before = {{"A", {"w", "i", "x"}}, {"B", {"y", "z"}}};
    const auto after = applyFocusLens(before, {"w", "q"});
    EXPECT_EQ(after, (std::vector<PanelGroup>{{"A", {"w"}}}));
    EXPECT_EQ(focusResidue(before, after), (FocusResidue{1, 2}));
    // All scopes off: nothing alive, every group gone and counted as a group.
    const auto none = applyFocusLens(before, {});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(focusResidue(before, none), (FocusResidue{2, 0}));
    // A group that grows gives no negative cards; a repeated header counts by its first occurrence.
    EXPECT_EQ(focusResidue({{"A", {"a"}}}, {{"A", {"a", "b"}}}), (FocusResidue{0, 0}));
    EXPECT_EQ(focusResidue({{"A", {"a", "b", "c"}}}, {{"A", {"a"}}, {"A", {"a", "b", "c"}}}),
              (FocusResidue{0, 2}));
    EXPECT_TRUE(focusResidue(before, before).isEmpty());
}

TEST(PanelViewFilterTests, OnlyAStallWithoutFailureOrWaitingCounts) {
    SessionSnapshot failed = stalledCard();
    failed.failure = FailureInfo{"crashed", std::nullopt, kFilterNow};
    const SessionMap sessions = {{"s1", stalledCard(AgentActivity::idle)},
                                 {"s2", stalledCard(AgentActivity::working)}, // the stall, not the status
                                 {"s3", stalledCard(AgentActivity::finishedFlare)},
                                 {"x1", failed},
                                 {"x2", stalledCard(AgentActivity::needsInput)},
                                 {"x3", filterCard(AgentActivity::idle)}};
    EXPECT_EQ(LimitSpotlight::stalledIds(sessions), (FilterIds{"s1", "s2", "s3"}));

    const std::vector<PanelGroup> groups = {{"A", {"s1", "x1", "s2"}}, {"B", {"x2"}}};
    EXPECT_EQ(LimitSpotlight::limitSpotlight(groups, sessions, true),
              (std::vector<PanelGroup>{{"A", {"s1", "s2"}}}));
    EXPECT_EQ(LimitSpotlight::limitSpotlight(groups, sessions, false), groups);
    EXPECT_TRUE(LimitSpotlight::limitFilterCanAct(groups, sessions));
    // Nothing stalled among the groups: the spotlight never empties the list.
    const std::vector<PanelGroup> unstalled = {{"B", {"x2", "x3"}}};
    EXPECT_FALSE(LimitSpotlight::limitFilterCanAct(unstalled, sessions));
    EXPECT_EQ(LimitSpotlight::limitSpotlight(unstalled, sessions, true), unstalled);
    EXPECT_FALSE(LimitSpotlight::limitFilterCanAct({}, sessions));
    EXPECT_FALSE(LimitSpotlight::limitFilterCanAct(groups, {{"x3", filterCard(AgentActivity::idle)}}));
}

TEST(PanelViewFilterTests, LegendLampOfEachTerm) {
    const struct {
        std::optional<PanelTerm> term;
        LegendLamp lamp;
    } cases[] = {
        {PanelTerm::working, {true, VidavTheme::working, true}},
        {PanelTerm::pending, {false, VidavTheme::pending, false}},
        {PanelTerm::idle, {false, VidavTheme::idle, false}},
        {PanelTerm::done, {false, VidavTheme::done, false}},
        {PanelTerm::parked, {true, VidavTheme::parked, false}},
        {PanelTerm::atLimit, {false, VidavTheme::atLimit, false}},
        {std::nullopt, {false, VidavTheme::restStroke, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LimitSpotlight::legendLamp(c.term), c.lamp) << (c.term ? rawValue(*c.term) : "none");
}

TEST(PanelViewFilterTests, LimitNoticeCountsVisibleStallsUntilAllAreDismissed) {
    const TimePoint earlier = kFilterNow - 10min;
    SessionSnapshot failed = stalledCard();
    failed.failure = FailureInfo{"crashed", std::nullopt, kFilterNow};
    const SessionMap sessions = {{"s1", stalledCard(AgentActivity::idle, "Limit reached", earlier)},
                                 {"s2", stalledCard(AgentActivity::working, "Limit reached")},
                                 {"s3", stalledCard(AgentActivity::idle, "Weekly limit")},
                                 {"s4", stalledCard(AgentActivity::idle, "Limit reached")},
                                 {"x1", failed},
                                 {"ask", stalledCard(AgentActivity::needsInput)}};
    using Key = LimitNoticePlan::StallKey;
    // Failed and waiting cards, ids without a session and stalled sessions not drawn (s3, s4) do not count.
    const auto plan = LimitNoticePlan::derive(sessions, {"s1", "s2", "x1", "ask", "gone"}, {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->count, 2);
    EXPECT_EQ(plan->sentence, "Limit reached");
    EXPECT_EQ(plan->stalls, (std::set<Key>{{"s1", earlier}, {"s2", kFilterNow - 2min}}));

    const auto three = LimitNoticePlan::derive(sessions, {"s1", "s2", "s4"}, {});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->count, 3);
    EXPECT_EQ(three->sentence, "Limit reached") << "three sharing one sentence show it";
    const auto mixed = LimitNoticePlan::derive(sessions, {"s1", "s3"}, {});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->sentence, std::nullopt);
    // Dismissed stalls keep it away; one new stall brings it back counting all of them.
    EXPECT_EQ(LimitNoticePlan::derive(sessions, {"s1", "s2"}, plan->stalls), std::nullopt);
    const auto back = LimitNoticePlan::derive(sessions, {"s1", "s2", "s3"}, plan->stalls);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->count, 3);
    // The same session stalled again later is a new stall.
    EXPECT_TRUE(LimitNoticePlan::derive(sessions, {"s1"}, {{"s1", earlier - 1h}}));
    EXPECT_EQ(LimitNoticePlan::derive(sessions, {"x1", "ask", "gone"}, {}), std::nullopt);
}

} // namespace
} // namespace vidav
