#include "ZovirOrez/Session/WitnessSample.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

using PaneStatus = WitnessSample::PaneStatus;

TEST(WitnessSample, PaneStatusReadsBackFromItsCaseNameAndFromNothingElse) {
    for (PaneStatus status : {PaneStatus::idle, PaneStatus::working, PaneStatus::blocked, PaneStatus::done,
                              PaneStatus::unknown}) {
        SCOPED_TRACE(std::string(WitnessSample::rawValue(status)));
        EXPECT_EQ(WitnessSample::paneStatusFromRaw(WitnessSample::rawValue(status)), status);
    }
    EXPECT_EQ(WitnessSample::rawValue(PaneStatus::blocked), "blocked");
    for (const char* raw : {"Working", "", " idle", "done ", "busy"})
        EXPECT_FALSE(WitnessSample::paneStatusFromRaw(raw)) << '"' << raw << '"';
}

} // namespace
} // namespace vidav
