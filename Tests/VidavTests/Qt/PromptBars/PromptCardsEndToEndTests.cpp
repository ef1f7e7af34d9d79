// The built application's prompt cards as a person sees them on a private X desktop: a held permission from
// the real bridge opens the approval card, whose texts are read from the application's accessibility tree as
// a screen reader reads them, a click on Allow makes that bridge print the allow decision, a click on the
// session's card in the list jumps to its tmux pane, and an AskUserQuestion ask opens the question card;
// nothing of Qt Quick's reaches stderr on the way. Each card is saved as a PNG.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::XvfbDisplay;

/// The recorded Claude Code Bash call of the session, asked as a held PermissionRequest.
std::string permissionPayload() {
    std::string payload =
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/03-PreToolUse.json"));
    const std::string from = "\"hook_event_name\":\"PreToolUse\"";
    payload.replace(payload.find(from), from.size(), "\"hook_event_name\":\"PermissionRequest\"");
    return payload;
}

/// The same session asking through the AskUserQuestion tool, in the shape the agent sends it.
std::string questionPayload() {
    std::string payload = permissionPayload();
    const std::string tool =
        R"("tool_name":"Bash","tool_input":{"command":"echo hello-from-mock","description":"Say hello"})";
    payload.replace(
        payload.find(tool), tool.size(),
        R"("tool_name":"AskUserQuestion","tool_input":{"questions":[{"question":"Which branch should I )"
        R"(deploy?","header":"Branch","multiSelect":false,"options":[{"label":"main","description":)"
        R"("The release line"},{"label":"next","description":"The preview line"}]}]})");
    return payload;
}

/// Pixels of one colour family: the Allow button's green.
std::optional<QPoint> findAllowButton(const QImage& shot) {
    for (int y = 20; y < 400 && y < shot.height(); ++y)
        for (int x = shot.width() / 2; x < shot.width() - 1; ++x) {
            const QColor colour = QColor::fromRgb(shot.pixel(x, y));
            if (colour.green() > 110 && colour.red() < 90 && colour.blue() < 90)
                return QPoint(x, y);
        }
    return std::nullopt;
}

class PromptCardsEndToEnd : public testing::RealAppDesktop {
protected:
    /// Shoots the screen until the plate hangs well below the band and two shots in a row agree on its depth
    /// (its opening animation has ended); the last shot is kept under `name`.
    bool plateSettles(const std::string& name) const {
        int lastDepth = -1;
        return testing::waitForLooking(
            [&] {
                const QImage image = shot(name);
                int depth = 0;
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixel(screenWidth / 2, y) != image.pixel(2, image.height() / 2))
                        depth = y + 1;
                const bool settled = depth > 100 && depth == lastDepth;
                lastDepth = depth;
                return settled;
            },
            60s);
    }

    /// The recorded turn's `file` sent by the real bridge, with `environment` ("NAME=value" each) added.
    void bridgeFixture(const std::string& file, const std::vector<std::string>& environment = {}) const {
        testing::BridgeChild child({"--source", "claude"},
                                   testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + file)),
                                   environment);
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }
};

TEST_F(PromptCardsEndToEnd, AHeldPermissionIsAllowedWithAClickOnItsCardAndTheCardJumpsToItsPane) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    // The session runs in a pane of a tmux server of the test's, shown by an xterm, not the pane in front.
    testing::PrivateTmux tmux;
    const std::string pane = tmux.shown("#{pane_id}", {"-t", "work:1.1"});
    ASSERT_TRUE(showInXterm(tmux, "session-pane")) << "the xterm never attached";
    const std::vector<std::string> inPane{"TMUX=" + tmux.tmuxValue(), "TMUX_PANE=" + pane};
    bridgeFixture("01-SessionStart.json", inPane);
    bridgeFixture("02-UserPromptSubmit.json", inPane);

    testing::BridgeChild permission({"--source", "claude"}, permissionPayload(), inPane);
    QImage approval;
    std::optional<QPoint> allow;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            approval = shot("prompt-approval-card");
            allow = findAllowButton(approval);
            return allow.has_value();
        },
        60s))
        << "the approval card never showed its Allow button";
    EXPECT_FALSE(permission.exited()) << "the bridge waits for the person";

    // What the plate says, from the live tree: the tool, the headline, the command and the four keys.
    std::vector<std::string> labels;
    std::vector<std::string> keys;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            const auto tree = accessibility.tree(app);
            if (!tree)
                return false;
            labels = testing::showingNames(*tree, [](const auto& node) { return node.role == "label"; });
            keys = testing::showingNames(*tree, [](const auto& node) { return node.role == "push button"; });
            return std::ranges::find(keys, "ALLOW ONCE") != keys.end();
        },
        60s))
        << "the plate's keys never showed in the accessibility tree: " << ::testing::PrintToString(keys);
    for (const char* text : {"Bash", "Say hello", "$", "echo hello-from-mock"})
        EXPECT_THAT(labels, ::testing::Contains(text));
    for (const char* key : {"DENY", "DISMISS", "ALWAYS", "ALLOW ONCE"})
        EXPECT_THAT(keys, ::testing::Contains(key));

    // A click on the desktop away from the panel leaves an approval card where it is.
    desktop.run("xdotool mousemove 100 " + std::to_string(screenHeight - 100) + " click 1");
    ASSERT_TRUE(plateSettles("prompt-approval-after-outside-click"))
        << "an outside click put the approval card away";
    allow = findAllowButton(shot("prompt-approval-after-outside-click"));
    ASSERT_TRUE(allow.has_value());

    // A little inside the button's top-left corner.
    desktop.run("xdotool mousemove " + std::to_string(allow->x() + 12) + " " +
                std::to_string(allow->y() + 8) + " click 1");
    ASSERT_TRUE(testing::waitForLooking([&] { return permission.exited(); }, 60s))
        << "Allow never reached the bridge";
    EXPECT_EQ(permission.exitStatus(), 0);
    EXPECT_NE(permission.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << permission.standardOutput();

    // A click on the session's card in the list selects its pane.
    ASSERT_NE(tmux.shown("#{pane_id}", {"-t", "work"}), pane);
    const std::string session = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";
    clickCardUntilItJumps("project", session);
    ASSERT_TRUE(jumpedToPane(tmux, session, pane)) << testing::readFile(Logger::standardFilePath());
    shot("prompt-jump-to-pane");

    // The pointer leaves the panel and the agent asks next: its card opens and stays open.
    desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " +
                std::to_string(screenHeight - 10));
    {
        testing::BridgeChild question({"--source", "claude"}, questionPayload());
        ASSERT_TRUE(plateSettles("prompt-question-after-approval")) << "the question card never showed";
        EXPECT_FALSE(question.exited());
    }
    desktop.stopClient(app);
    // The start, the turn, the approval card closing under the click, the jump and the quit said nothing on
    // stderr.
    EXPECT_EQ(qmlComplaints(), std::vector<std::string>{});
}

TEST_F(PromptCardsEndToEnd, AQuestionOfTheAgentsQuestionToolOpensItsCard) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    bridgeFixture("01-SessionStart.json");
    bridgeFixture("02-UserPromptSubmit.json");
    testing::BridgeChild question({"--source", "claude"}, questionPayload());
    ASSERT_TRUE(plateSettles("prompt-question-card")) << "the question card never showed";
    EXPECT_FALSE(question.exited());
    desktop.stopClient(app);
}

/// The same application drawing with Qt Quick's OpenGL renderer (Mesa's software one here), which it would
/// not choose by itself on a machine without a GPU device. Its allocations are not traced for the leak
/// report, which would make each frame of the software renderer crawl; the other tests check the leaks.
class PromptCardsOpenGLEndToEnd : public PromptCardsEndToEnd {
protected:
    PromptCardsOpenGLEndToEnd() {
        appEnvironment = {"QSG_RHI_BACKEND=opengl", "ASAN_OPTIONS=detect_leaks=0"};
    }

    /// Whether the live tree shows a node of `role` whose name starts with `start`.
    bool shows(const std::string& role, const std::string& start) const {
        const auto tree = accessibility.tree(app);
        return tree && !testing::showingNames(*tree, [&](const auto& node) {
                            return node.role == role && node.name.starts_with(start);
                        }).empty();
    }
    bool showsButton(const std::string& name) const { return shows("push button", name); }
};

TEST_F(PromptCardsOpenGLEndToEnd, TwoStackedApprovalsInTheOpenListAreAllowedOneAfterTheOtherByTheShortcut) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    bridgeFixture("01-SessionStart.json");
    bridgeFixture("02-UserPromptSubmit.json");
    // The list open under the pointer, where the asking card comes into the needs-you zone.
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            pointAtBand();
            return showsButton("project");
        },
        60s))
        << "the list never showed the session's card";

    // Two Bash calls of the session held at once: the second waits under the first.
    testing::BridgeChild first({"--source", "claude"}, permissionPayload());
    ASSERT_TRUE(testing::waitForLooking([&] { return showsButton("ALLOW ONCE"); }, 60s))
        << "the approval never showed its Allow key";
    std::string second = permissionPayload();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"hello-from-mock", "second-ask"},
                                   {"toolu_60198fb6f6af4922a532", "toolu_60198fb6f6af4922a533"}})
        second.replace(second.find(from), from.size(), to);
    testing::BridgeChild next({"--source", "claude"}, second);
    ASSERT_TRUE(testing::waitForLooking([&] { return shows("label", "Approval 1/2"); }, 60s))
        << "the second ask never stacked under the first";
    shot("prompt-stacked-open-list");

    // Ctrl+Alt+Y answers the ask in front, then the one under it.
    desktop.run("xdotool key ctrl+alt+y");
    ASSERT_TRUE(testing::waitForLooking([&] { return first.exited(); }, 60s))
        << "the shortcut answered nothing";
    desktop.run("xdotool key ctrl+alt+y");
    ASSERT_TRUE(testing::waitForLooking([&] { return next.exited(); }, 60s))
        << "the second shortcut answered nothing";
    for (const testing::BridgeChild* each : {&first, &next})
        EXPECT_NE(each->standardOutput().find(R"("behavior":"allow")"), std::string::npos)
            << each->standardOutput();
    desktop.stopClient(app);
    EXPECT_EQ(qmlComplaints(), std::vector<std::string>{});
}

} // namespace
} // namespace vidav
