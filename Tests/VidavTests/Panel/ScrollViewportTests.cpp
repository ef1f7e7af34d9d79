// The near-viewport test of a row.
#include "Vidav/Panel/ScrollViewport.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(ScrollViewportTests, NearMeansWithinTheMarginAboveOrBelow) {
    const PanelRect visible{0, 1000, 600, 400}; // content y 1000...1400
    struct Case {
        const char* what;
        PanelRect card;
        bool near;
    };
    const Case cases[] = {
        {"inside", {0, 1100, 600, 76}, true},
        {"50 below", {0, 1450, 600, 76}, true},
        {"150 below", {0, 1550, 600, 76}, false},
        {"96 below exactly", {0, 1496, 600, 76}, false},
        {"95 below", {0, 1495, 600, 76}, true},
        {"50 above", {0, 1000 - 50 - 76, 600, 76}, true},
        {"150 above", {0, 1000 - 150 - 76, 600, 76}, false},
        {"empty card", {0, 9000, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScrollViewport::isNearViewport(c.card, visible), c.near);
    }
}

} // namespace
} // namespace vidav
