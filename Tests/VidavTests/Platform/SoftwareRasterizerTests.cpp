#include "Vidav/Platform/SoftwareRasterizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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

// The process's own environment: what the choice exports for the platform, taken back for the programs the
// application starts, and the user's own settings left as they were.
TEST(SoftwareRasterizer, TheChoiceTellsThePlatformAndLeavesChildrenTheUsersEnvironment) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LIBGL_ALWAYS_SOFTWARE", SoftwareRasterizer::xcbOpenGLVariable,
                             SoftwareRasterizer::xcbNoSharedMemoryVariable, "QT_QUICK_BACKEND",
                             "QSG_RHI_BACKEND", "QMLSCENE_DEVICE"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        ::unsetenv(name);
    }
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

    ASSERT_TRUE(SoftwareRasterizer::chooseSceneGraphBeforeThreads());
    EXPECT_EQ(variable(SoftwareRasterizer::xcbOpenGLVariable), "none");
    EXPECT_EQ(variable(SoftwareRasterizer::xcbNoSharedMemoryVariable), "1");
    SoftwareRasterizer::restoreEnvironmentForChildren();
    EXPECT_EQ(variable(SoftwareRasterizer::xcbOpenGLVariable), std::nullopt);
    EXPECT_EQ(variable(SoftwareRasterizer::xcbNoSharedMemoryVariable), std::nullopt);

    // The user's own choices stay, before and after.
    ::setenv(SoftwareRasterizer::xcbOpenGLVariable, "glx", 1);
    ::setenv(SoftwareRasterizer::xcbNoSharedMemoryVariable, "0", 1);
    ASSERT_TRUE(SoftwareRasterizer::chooseSceneGraphBeforeThreads());
    SoftwareRasterizer::restoreEnvironmentForChildren();
    EXPECT_EQ(variable(SoftwareRasterizer::xcbOpenGLVariable), "glx");
    EXPECT_EQ(variable(SoftwareRasterizer::xcbNoSharedMemoryVariable), "0");

    for (const Saved& each : saved)
        if (each.value)
            ::setenv(each.name, each.value->c_str(), 1);
        else
            ::unsetenv(each.name);
}

} // namespace
} // namespace vidav
