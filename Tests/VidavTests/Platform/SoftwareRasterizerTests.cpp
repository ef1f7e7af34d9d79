#include "Vidav/Platform/SoftwareRasterizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(SoftwareRasterizer, TheSoftwareSceneGraphDrawsWhereOnlyASoftwareRasteriserCould) {
    struct Case {
        EnvironmentVariables environment;
        bool gpu;
        bool software;
    };
    const std::vector<Case> cases{
        {{}, false, true},
        {{}, true, false},
        {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true, true},
        {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true, false},
        {{{"LIBGL_ALWAYS_SOFTWARE", ""}}, true, false},
        {{{"GALLIUM_DRIVER", "llvmpipe"}}, true, true},
        {{{"GALLIUM_DRIVER", "zink"}}, true, false},
        // Whoever named Qt Quick's backend or graphics interface chose, whatever the machine has.
        {{{"QT_QUICK_BACKEND", "rhi"}}, false, false},
        {{{"QSG_RHI_BACKEND", "opengl"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, false, false},
        {{{"QMLSCENE_DEVICE", "softwarecontext"}}, false, false},
        {{{"QT_QUICK_BACKEND", ""}}, false, true},
    };
    for (const Case& c : cases) {
        const bool software =
            SoftwareRasterizer::prefersSoftwareSceneGraph(c.environment, [&] { return c.gpu; });
        std::string named;
        for (const auto& [key, value] : c.environment)
            named += key + "=" + value + " ";
        EXPECT_EQ(software, c.software) << named << (c.gpu ? "with" : "without") << " a GPU device";
    }
}

} // namespace
} // namespace vidav
