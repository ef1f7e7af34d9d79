#include "Vidav/Platform/SoftwareRasterizer.h"

#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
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

/// The environment a program the application starts sees, as `env` prints it.
std::map<std::string, std::string> childsEnvironment() {
    const CapturedRun run = runCaptured({"/usr/bin/env", {}, environmentWith({})}, 20);
    EXPECT_EQ(run.status, 0) << run.startError;
    std::map<std::string, std::string> variables;
    for (std::string_view line : nonEmptyPieces(run.standardOutput, '\n'))
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos)
            variables.emplace(line.substr(0, equals), line.substr(equals + 1));
    return variables;
}

// The process's own environment keeps what the choice exports for the platform, whose threads read it
// while they run; the programs the application starts go without it, and the user's own settings reach
// them as they were.
TEST(SoftwareRasterizer, TheChoiceTellsThePlatformAndLeavesChildrenTheUsersEnvironment) {
    const char* const names[] = {"LIBGL_ALWAYS_SOFTWARE",
                                 SoftwareRasterizer::xcbOpenGLVariable,
                                 SoftwareRasterizer::xcbNoSharedMemoryVariable,
                                 "QT_QUICK_BACKEND",
                                 "QSG_RHI_BACKEND",
                                 "QMLSCENE_DEVICE"};
    std::vector<std::unique_ptr<testing::ScopedVariable>> saved;
    for (const char* name : names) {
        saved.push_back(std::make_unique<testing::ScopedVariable>(name));
        ::unsetenv(name);
    }
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto forget = [] {
        inheritByChildren(SoftwareRasterizer::xcbOpenGLVariable);
        inheritByChildren(SoftwareRasterizer::xcbNoSharedMemoryVariable);
    };
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

    ASSERT_TRUE(SoftwareRasterizer::chooseSceneGraphBeforeThreads());
    EXPECT_EQ(variable(SoftwareRasterizer::xcbOpenGLVariable), "none");
    EXPECT_EQ(variable(SoftwareRasterizer::xcbNoSharedMemoryVariable), "1");
    auto child = childsEnvironment();
    EXPECT_FALSE(child.contains(SoftwareRasterizer::xcbOpenGLVariable));
    EXPECT_FALSE(child.contains(SoftwareRasterizer::xcbNoSharedMemoryVariable));
    EXPECT_EQ(child["LIBGL_ALWAYS_SOFTWARE"], "1");
    // Still set in the process, later as much as at once.
    EXPECT_EQ(variable(SoftwareRasterizer::xcbOpenGLVariable), "none");
    EXPECT_EQ(variable(SoftwareRasterizer::xcbNoSharedMemoryVariable), "1");
    forget();

    // The user's own choices stay, for the process and its children.
    ::setenv(SoftwareRasterizer::xcbOpenGLVariable, "glx", 1);
    ::setenv(SoftwareRasterizer::xcbNoSharedMemoryVariable, "0", 1);
    ASSERT_TRUE(SoftwareRasterizer::chooseSceneGraphBeforeThreads());
    EXPECT_EQ(variable(SoftwareRasterizer::xcbOpenGLVariable), "glx");
    EXPECT_EQ(variable(SoftwareRasterizer::xcbNoSharedMemoryVariable), "0");
    child = childsEnvironment();
    EXPECT_EQ(child[SoftwareRasterizer::xcbOpenGLVariable], "glx");
    EXPECT_EQ(child[SoftwareRasterizer::xcbNoSharedMemoryVariable], "0");
    forget();
}

} // namespace
} // namespace vidav
