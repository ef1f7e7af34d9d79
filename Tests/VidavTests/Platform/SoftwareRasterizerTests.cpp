#include "Vidav/Platform/SoftwareRasterizer.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(SoftwareRasterizer, TheRenderThreadRasterisesUnlessTheEnvironmentChoseACount) {
    EXPECT_EQ(SoftwareRasterizer::threadCount({}), "0");
    EXPECT_EQ(SoftwareRasterizer::threadCount({{"GALLIUM_DRIVER", "llvmpipe"}}), "0");
    // The user's choice stands, an empty one too.
    for (const char* chosen : {"4", "0", ""})
        EXPECT_EQ(SoftwareRasterizer::threadCount({{SoftwareRasterizer::threadCountVariable, chosen}}),
                  std::nullopt)
            << '"' << chosen << '"';
}

} // namespace
} // namespace vidav
