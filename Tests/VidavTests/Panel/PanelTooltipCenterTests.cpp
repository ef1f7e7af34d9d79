// Which bubble the panel shows and where it goes.
#include "Vidav/Panel/PanelTooltipCenter.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class PanelTooltipCenterTests : public ::testing::Test {
protected:
    ManualMainQueue queue;
    PanelTooltipCenter center{queue};
    const PanelRect a{10, 40, 20, 10};
    const PanelRect b{60, 40, 20, 10};
};

TEST_F(PanelTooltipCenterTests, ShowsHalfASecondAfterEntry) {
    int changes = 0;
    center.setCurrentChanged([&] { ++changes; });
    center.hover("a", "  Line one\nline two ", a, true);
    queue.advance(499ms);
    EXPECT_FALSE(center.current());
    queue.advance(1ms);
    EXPECT_EQ(center.current(), (PanelTooltip{"  Line one\nline two ", a}));
    EXPECT_EQ(changes, 1);
    center.hover("a", "", a, false);
    EXPECT_FALSE(center.current());
    EXPECT_EQ(changes, 2);
}

TEST_F(PanelTooltipCenterTests, LeavingBeforeTheDelayShowsNothing) {
    center.hover("a", "A", a, true);
    queue.advance(300ms);
    center.hover("a", "A", a, false);
    queue.advance(1s);
    EXPECT_FALSE(center.current());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(PanelTooltipCenterTests, BlankTextClearsTheBubble) {
    center.hover("a", "A", a, true);
    queue.advance(500ms);
    for (const char* blank : {"", "   ", "\n\t \n", "\u2003"}) {
        center.hover("b", "B", b, true);
        queue.advance(500ms);
        ASSERT_TRUE(center.current());
        center.hover("c", blank, a, true);
        EXPECT_FALSE(center.current()) << blank;
        EXPECT_FALSE(center.hoveredSite());
        queue.advance(1s);
        EXPECT_FALSE(center.current()) << blank;
    }
}

TEST_F(PanelTooltipCenterTests, TheNextSitesEntryBeforeTheLastOnesExitKeepsTheBubbleUntilItsOwnShows) {
    center.hover("a", "A", a, true);
    queue.advance(500ms);
    center.hover("b", "B", b, true);
    center.hover("a", "A", a, false);
    EXPECT_EQ(center.current()->text, "A");
    queue.advance(499ms);
    EXPECT_EQ(center.current()->text, "A");
    queue.advance(1ms);
    EXPECT_EQ(center.current(), (PanelTooltip{"B", b}));
}

TEST_F(PanelTooltipCenterTests, DismissDropsTheBubbleAndThePendingShow) {
    center.hover("a", "A", a, true);
    queue.advance(500ms);
    center.hover("b", "B", b, true);
    center.dismiss();
    queue.advance(1s);
    EXPECT_FALSE(center.current());
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(PanelTooltipCenterTests, AShowingAfterTheCenterIsGoneDoesNothing) {
    std::optional<MainQueue::Task> kept;
    auto owned = std::make_unique<PanelTooltipCenter>([&](MainQueue::Task task, Duration) {
        kept = std::move(task);
        return CancelHandle{};
    });
    owned->hover("a", "A", a, true);
    owned.reset();
    ASSERT_TRUE(kept);
    (*kept)();
}

TEST(PanelTooltipBubbleCenter, PlacesTheBubble) {
    struct Case {
        const char* name;
        PanelRect anchor;
        PanelSize bubble;
        PanelSize container;
        PanelPoint expected;
    };
    const PanelSize panel{400, 300};
    const Case cases[] = {
        {"above, over the anchor", {100, 100, 40, 20}, {60, 20}, panel, {120, 84}},
        {"above with exactly the margin left", {100, 32, 40, 20}, {60, 20}, panel, {120, 16}},
        {"below when the top is too close", {100, 31, 40, 20}, {60, 20}, panel, {120, 67}},
        {"kept 6 inside the left edge", {0, 100, 10, 20}, {60, 20}, panel, {36, 84}},
        {"kept 6 inside the right edge", {390, 100, 10, 20}, {60, 20}, panel, {364, 84}},
        {"too wide is centred", {0, 100, 10, 20}, {390, 20}, panel, {200, 84}},
        {"exactly as wide as the panel less margins", {0, 100, 10, 20}, {388, 20}, panel, {200, 84}},
        {"below, clamped to the bottom", {100, 10, 40, 280}, {60, 20}, panel, {120, 284}},
        {"taller than the panel stays at the top margin", {100, 10, 40, 20}, {60, 400}, panel, {120, 206}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelTooltipCenter::bubbleCenter(c.anchor, c.bubble, c.container), c.expected) << c.name;
}

} // namespace
} // namespace vidav
