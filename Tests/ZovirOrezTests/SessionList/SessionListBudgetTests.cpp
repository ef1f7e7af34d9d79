// The sections' height budget and the needs-you zone estimate it subtracts.
#include "ZovirOrez/SessionList/SessionListBudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using SessionListBudget::ZoneCards;
using SessionListBudget::ZoneEstimate;

TEST(SessionListBudgetTests, ZoneEstimateWalksAtMostThreeCards) {
    struct Row {
        std::string name;
        bool hasSection;
        ZoneCards cards;
        ZoneEstimate expected;
    };
    const std::vector<Row> rows = {
        {"no section", false, {2, 1, 0.5, 1, true}, {}},
        {"plate held, nothing waiting", true, {0, 0, 0, 0, true}, {35, 0, 0, 0}},
        {"two cards", true, {2, 1, 0.5, 2, true}, {187, 107, 0.5, 32}},
        {"subagent box off", true, {3, 0, 1, 3, false}, {263, 0, 1, 0}},
        {"four cards", true, {4, 2, 1.5, 4, true}, {263, 0, 0, 0}},
        {"nine cards", true, {9, 0, 0, 0, true}, {263, 0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SessionListBudget::zoneEstimate(row.hasSection, row.cards), row.expected) << row.name;
}

TEST(SessionListBudgetTests, BudgetSubtractsTheZoneTheChipRowAndTheNoticeDownToOneCard) {
    const ZoneEstimate none;
    EXPECT_EQ(SessionListBudget::sectionsHeight(5, none, 145, false, false), 380);
    EXPECT_EQ(SessionListBudget::sectionsHeight(5, none, 145, true, true), 380 - 33 - 74);
    EXPECT_EQ(SessionListBudget::sectionsHeight(1, none, 145, true, true), 76);
    EXPECT_EQ(SessionListBudget::sectionsHeight(0, none, 145, false, false), 76);
    const ZoneEstimate zone{111, 107, 0.5, 16};
    EXPECT_EQ(SessionListBudget::sectionsHeight(8, zone, 200, false, false), 608 - (16 + 111 + 107 + 100));
}

TEST(SessionListBudgetTests, DrawerFallsBackOnlyForNoPositiveHeight) {
    EXPECT_EQ(SessionListBudget::drawerHeight(std::nullopt), 145);
    EXPECT_EQ(SessionListBudget::drawerHeight(0), 145);
    EXPECT_EQ(SessionListBudget::drawerHeight(-20), 145);
    EXPECT_EQ(SessionListBudget::drawerHeight(200), 205);
    EXPECT_EQ(SessionListBudget::drawerHeight(0.5), 5.5);
}

} // namespace
} // namespace vidav
