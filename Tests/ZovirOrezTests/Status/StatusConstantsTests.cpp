#include "ZovirOrez/Status/StatusConstants.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

namespace vidav {
namespace {

using namespace std::chrono_literals;

TEST(StatusConstants, DefaultRecordIsTheStandardOneWithItsElevenValues) {
    const StatusConstants constants;
    EXPECT_EQ(constants, StatusConstants::standard);
    EXPECT_EQ(constants.witnessIdleDebounce, 10s);
    EXPECT_EQ(constants.witnessBlockedDebounce, 2s);
    EXPECT_EQ(constants.postStopWorkingSuppression, 5s);
    EXPECT_EQ(constants.subagentPruneThreshold, 20min);
    EXPECT_EQ(constants.subagentMidToolPruneThreshold, 2h);
    EXPECT_EQ(constants.flareTTL, 10min);
    EXPECT_EQ(constants.witnessTrustWindow, 30s);
    EXPECT_EQ(constants.backstopToolPending, 3min);
    EXPECT_EQ(constants.backstopBare, 5min);
    EXPECT_EQ(constants.deepRestPromotionGate, 1h);
    EXPECT_EQ(constants.witnessWorkingDebounce, 10s);
}

TEST(StatusConstants, ChangingACopyLeavesTheStandardRecordAlone) {
    StatusConstants copy = StatusConstants::standard;
    copy.flareTTL = 30s;
    EXPECT_NE(copy, StatusConstants::standard);
    EXPECT_EQ(StatusConstants::standard.flareTTL, 600s);
    EXPECT_EQ(StatusConstants::standard, StatusConstants());
}

TEST(StatusConstants, EqualityComparesEveryField) {
    constexpr std::array<Duration StatusConstants::*, 11> fields{
        &StatusConstants::witnessIdleDebounce,
        &StatusConstants::witnessBlockedDebounce,
        &StatusConstants::postStopWorkingSuppression,
        &StatusConstants::subagentPruneThreshold,
        &StatusConstants::subagentMidToolPruneThreshold,
        &StatusConstants::flareTTL,
        &StatusConstants::witnessTrustWindow,
        &StatusConstants::backstopToolPending,
        &StatusConstants::backstopBare,
        &StatusConstants::deepRestPromotionGate,
        &StatusConstants::witnessWorkingDebounce,
    };
    for (std::size_t index = 0; index < fields.size(); ++index) {
        SCOPED_TRACE(index);
        StatusConstants changed;
        // A nanosecond apart still differs: durations are compared exactly.
        changed.*fields[index] += 1ns;
        EXPECT_NE(changed, StatusConstants::standard);
        changed.*fields[index] -= 1ns;
        EXPECT_EQ(changed, StatusConstants::standard);
    }
}

} // namespace
} // namespace vidav
