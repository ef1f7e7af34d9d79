#include "ZovirOrez/Status/StatusConstants.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(StatusConstants, DefaultRecordIsTheStandardOneWithItsElevenValues) {
    const StatusConstants constants;
    EXPECT_EQ(constants, StatusConstants::standard);
    EXPECT_EQ(constants.witnessIdleDebounce, 10);
    EXPECT_EQ(constants.witnessBlockedDebounce, 2);
    EXPECT_EQ(constants.postStopWorkingSuppression, 5);
    EXPECT_EQ(constants.subagentPruneThreshold, 1200);
    EXPECT_EQ(constants.subagentMidToolPruneThreshold, 7200);
    EXPECT_EQ(constants.flareTTL, 600);
    EXPECT_EQ(constants.witnessTrustWindow, 30);
    EXPECT_EQ(constants.backstopToolPending, 180);
    EXPECT_EQ(constants.backstopBare, 300);
    EXPECT_EQ(constants.deepRestPromotionGate, 3600);
    EXPECT_EQ(constants.witnessWorkingDebounce, 10);
}

TEST(StatusConstants, ChangingACopyLeavesTheStandardRecordAlone) {
    StatusConstants copy = StatusConstants::standard;
    copy.flareTTL = 30;
    EXPECT_NE(copy, StatusConstants::standard);
    EXPECT_EQ(StatusConstants::standard.flareTTL, 600);
    EXPECT_EQ(StatusConstants::standard, StatusConstants());
}

} // namespace
} // namespace vidav
