#include "Vidav/Shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using CommandLine::Request;

TEST(CommandLineTests, HelpAndVersionAreAnsweredWhereverTheyStand) {
    struct Row {
        std::vector<std::string> arguments;
        Request request;
    };
    const Row rows[] = {
        {{}, Request::run},
        {{"-platform", "offscreen"}, Request::run},
        {{"--help"}, Request::help},
        {{"-platform", "xcb", "-h"}, Request::help},
        {{"--version", "--help"}, Request::version},
        {{"--helpful"}, Request::run},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CommandLine::parse(row.arguments), row.request) << ::testing::PrintToString(row.arguments);
}

TEST(CommandLineTests, OnlyAnXcbStartWithoutAnyDisplayIsRefused) {
    struct Row {
        EnvironmentVariables environment;
        std::vector<std::string> arguments;
        bool refused;
    };
    const Row rows[] = {
        {{}, {}, true},
        {{{"DISPLAY", ""}}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {{{"DISPLAY", ":0"}}, {}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "offscreen:size=800x600"}}, {}, false},
        {{{"QT_QPA_PLATFORM", "wayland"}}, {}, false},
        {{}, {"-platform", "offscreen"}, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, true},
        {{}, {"-display", ":1"}, false},
    };
    for (const Row& row : rows) {
        const auto problem = CommandLine::displayProblem(row.environment, row.arguments);
        EXPECT_EQ(problem.has_value(), row.refused)
            << ::testing::PrintToString(row.environment) << ::testing::PrintToString(row.arguments);
        if (problem) {
            EXPECT_NE(problem->find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
            EXPECT_EQ(problem->find('\n'), std::string::npos);
        }
    }
}

} // namespace
} // namespace vidav
