#include "ZovirOrez/Agents/CodexAppServerChildren.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(CodexAppServerChildrenTest, HoldsPositiveIdsUntilRemoved) {
    for (const std::int32_t ignored : {0, -1, -4242})
        CodexAppServerChildren::add(ignored);
    for (const std::int32_t ignored : {0, -1, -4242})
        EXPECT_FALSE(CodexAppServerChildren::contains(ignored)) << ignored;
    CodexAppServerChildren::add(4242);
    EXPECT_TRUE(CodexAppServerChildren::contains(4242));
    CodexAppServerChildren::remove(4242);
    EXPECT_FALSE(CodexAppServerChildren::contains(4242));
}

} // namespace
} // namespace vidav
