// The built application's session cards answering in place, as a person sees them on a private X desktop: two
// sessions hold permissions through two real bridges, the list shows each card's inline block (texts read
// from the application's accessibility tree as a screen reader reads them), and a click on the first card's
// ALLOW ONCE makes that bridge print the allow decision while the second card moves up the queue.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::XvfbDisplay;

/// The recorded Claude Code turn's payload `file`, for the session `sessionId`.
std::string cardAnswersPayload(const std::string& file, const std::string& sessionId) {
    std::string payload = testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + file));
    const std::string recorded = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";
    for (auto at = payload.find(recorded); at != std::string::npos;
         at = payload.find(recorded, at + sessionId.size()))
        payload.replace(at, recorded.size(), sessionId);
    return payload;
}

/// The topmost pixel of the ALLOW ONCE key's full green (a key not at the head of the queue is dimmed): the
/// start of a run of at least 8 such pixels, so a text's coloured edge elsewhere is not taken for the key.
std::optional<QPoint> cardAnswersAllowKey(const QImage& shot) {
    const auto green = [&](int x, int y) {
        const QColor colour = QColor::fromRgb(shot.pixel(x, y));
        return colour.green() > 110 && colour.red() < 90 && colour.blue() < 100;
    };
    for (int y = 20; y < 500 && y < shot.height(); ++y)
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
            int run = 0;
            while (run < 8 && x + run < shot.width() && green(x + run, y))
                ++run;
            if (run == 8)
                return QPoint(x, y);
        }
    return std::nullopt;
}

class SessionCardEndToEnd : public testing::RealAppDesktop {
protected:
    void bridgeAs(const std::string& file, const std::string& sessionId) const {
        testing::BridgeChild child({"--source", "claude"}, cardAnswersPayload(file, sessionId));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }

    /// The showing names of the live tree's nodes of `role`, once `done` takes them.
    std::vector<std::string> namesWhen(const std::string& role,
                                       const std::function<bool(const std::vector<std::string>&)>& done) {
        std::vector<std::string> names;
        testing::waitForLooking(
            [&] {
                const auto tree = accessibility.tree(app);
                if (!tree)
                    return false;
                names = testing::showingNames(*tree, [&](const auto& node) { return node.role == role; });
                return done(names);
            },
            60s);
        return names;
    }
};

TEST_F(SessionCardEndToEnd, TwoBridgedAsksAreAnsweredInPlaceFromTheList) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    const std::string first = "a1111111-3fd4-4ce7-a3e6-034553ca1efe";
    const std::string second = "b2222222-3fd4-4ce7-a3e6-034553ca1efe";
    for (const auto& id : {first, second}) {
        bridgeAs("01-SessionStart.json", id);
        bridgeAs("02-UserPromptSubmit.json", id);
    }
    const auto ask = [&](const std::string& id) {
        std::string payload = cardAnswersPayload("03-PreToolUse.json", id);
        const std::string from = "\"hook_event_name\":\"PreToolUse\"";
        payload.replace(payload.find(from), from.size(), "\"hook_event_name\":\"PermissionRequest\"");
        return payload;
    };
    // The pointer on the band opens the list; asks that come while it is open stay in their cards.
    // Each card is a button named by its title. The pointer comes from below until the list is open.
    const auto titles = namesWhen("push button", [&](const auto& names) {
        desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " 300 mousemove " +
                    std::to_string(screenWidth / 2) + " 6");
        return std::ranges::count(names, "project") == 2;
    });
    shot("card-answers-list");
    ASSERT_EQ(std::ranges::count(titles, "project"), 2) << ::testing::PrintToString(titles);
    testing::BridgeChild bridge1({"--source", "claude"}, ask(first));
    namesWhen("label", [](const auto& names) {
        return std::ranges::find(names, "Approval 1/1: Bash") != names.end();
    });
    testing::BridgeChild bridge2({"--source", "claude"}, ask(second));
    const auto labels = namesWhen("label", [](const auto& names) {
        return std::ranges::find(names, "Approval 1/2: Bash") != names.end() &&
               std::ranges::find(names, "Approval 2/2: Bash") != names.end();
    });
    EXPECT_THAT(labels, ::testing::Contains("Approval 1/2: Bash"));
    EXPECT_THAT(labels, ::testing::Contains("Approval 2/2: Bash"));
    const auto keys = namesWhen(
        "push button", [](const auto& names) { return std::ranges::count(names, "ALLOW ONCE") == 2; });
    EXPECT_EQ(std::ranges::count(keys, "ALLOW ONCE"), 2) << ::testing::PrintToString(keys);
    EXPECT_EQ(std::ranges::count(keys, "DENY"), 2);
    EXPECT_EQ(std::ranges::count(keys, "Details"), 2);
    EXPECT_FALSE(bridge1.exited());
    EXPECT_FALSE(bridge2.exited());

    std::optional<QPoint> allow;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            allow = cardAnswersAllowKey(shot("card-answers-two-asks"));
            return allow.has_value();
        },
        60s));
    desktop.run("xdotool mousemove " + std::to_string(allow->x() + 12) + " " +
                std::to_string(allow->y() + 6) + " click 1");
    ASSERT_TRUE(testing::waitForLooking([&] { return bridge1.exited(); }, 60s))
        << "ALLOW ONCE never reached the first bridge";
    EXPECT_NE(bridge1.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge1.standardOutput();
    const auto after = namesWhen("label", [](const auto& names) {
        return std::ranges::find(names, "Approval 1/1: Bash") != names.end();
    });
    EXPECT_THAT(after, ::testing::Contains("Approval 1/1: Bash"));
    EXPECT_FALSE(bridge2.exited());
    shot("card-answers-second-moved-up");
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
