#include "ZovirOrez/Platform/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace vidav {
namespace {

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 2)
        GTEST_SKIP() << "no room below the hard limit";
    // As a session hands it on: a soft limit well below the hard one.
    rlimit lowered = saved;
    lowered.rlim_cur = saved.rlim_max == RLIM_INFINITY ? 1024 : saved.rlim_max / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::uint64_t raised = DescriptorLimit::raiseSoftToHard();
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(now.rlim_cur, saved.rlim_max);
    EXPECT_EQ(now.rlim_max, saved.rlim_max);
    EXPECT_EQ(raised, static_cast<std::uint64_t>(saved.rlim_max));
    // Already there: nothing changes.
    EXPECT_EQ(DescriptorLimit::raiseSoftToHard(), static_cast<std::uint64_t>(saved.rlim_max));
}

} // namespace
} // namespace vidav
