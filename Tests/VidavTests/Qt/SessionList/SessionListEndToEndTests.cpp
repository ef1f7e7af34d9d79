// The built application's session list as a person meets it on a private X desktop: sessions in several
// folders bridged by the real `vidav-bridge`, one of them waiting on a permission. The list's order, read from
// the application's accessibility tree as a screen reader reads it, is the needs-you section, then one head
// per folder by name with its cards; a card's open details box stays open while a new folder's group pushes
// the others down; a finished turn's completion card stands alone. Each state is kept as a PNG.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Bridge/SocketPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

/// The recorded Claude Code turn's payload `file`, for `sessionId` working in `cwd`.
std::string listPayload(const std::string& file, const std::string& sessionId, const std::string& cwd) {
    std::string payload = testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + file));
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (auto at = payload.find(from); at != std::string::npos; at = payload.find(from, at + to.size()))
            payload.replace(at, from.size(), to);
    };
    replace("4433de9e-3fd4-4ce7-a3e6-034553ca1efe", sessionId);
    replace("\"cwd\":\"/home/dev/project\"", "\"cwd\":\"" + cwd + "\"");
    return payload;
}

/// The left end of the first run of 8 pixels of the ALLOW ONCE key's full green, from the top.
std::optional<QPoint> listAllowKey(const QImage& shot) {
    const auto green = [&](int x, int y) {
        const QColor colour = QColor::fromRgb(shot.pixel(x, y));
        return colour.green() > 110 && colour.red() < 90 && colour.blue() < 100;
    };
    for (int y = 20; y < 500 && y < shot.height(); ++y)
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
            int run = 0;
            while (run < 8 && green(x + run, y))
                ++run;
            if (run == 8)
                return QPoint(x, y);
        }
    return std::nullopt;
}

class SessionListEndToEnd : public testing::RealAppDesktop {
protected:
    void bridgeAs(const std::string& file, const std::string& sessionId, const std::string& cwd) const {
        testing::BridgeChild child({"--source", "claude"}, listPayload(file, sessionId, cwd));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }

    void session(const std::string& sessionId, const std::string& cwd) const {
        bridgeAs("01-SessionStart.json", sessionId, cwd);
        bridgeAs("02-UserPromptSubmit.json", sessionId, cwd);
    }

    /// The list's heads and cards in the order the tree shows them, as "head:<name>" and "card:<title>";
    /// cards are the buttons named by one of `titles`.
    Entries listOrder(const std::set<std::string>& titles) const {
        const auto tree = accessibility.tree(app);
        if (!tree)
            return {};
        Entries entries;
        std::function<void(const testing::AccessibleNode&)> walk = [&](const testing::AccessibleNode& node) {
            if (!node.showing)
                return;
            if (node.role == "heading")
                entries.push_back("head:" + node.name);
            else if (node.role == "push button" && titles.contains(node.name))
                entries.push_back("card:" + node.name);
            for (const auto& child : node.children)
                walk(child);
        };
        walk(*tree);
        return entries;
    }

    /// Waits until `done` takes the list's order, opening the list with the pointer meanwhile.
    Entries orderWhen(const std::set<std::string>& titles, const std::function<bool(const Entries&)>& done) {
        Entries entries;
        testing::waitForLooking(
            [&] {
                desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " 6");
                entries = listOrder(titles);
                return done(entries);
            },
            60s);
        return entries;
    }

    std::vector<std::string> labels() const {
        const auto tree = accessibility.tree(app);
        return tree ? testing::showingNames(*tree, [](const auto& node) { return node.role == "label"; })
                    : std::vector<std::string>{};
    }
};

TEST_F(SessionListEndToEnd, SectionsAndCardsShowInTheListsOrderAndAnOpenCardKeepsItsDetails) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    session("a1111111-0000-4000-8000-000000000001", "/home/dev/gamma");
    session("b2222222-0000-4000-8000-000000000002", "/home/dev/beta");
    session("c3333333-0000-4000-8000-000000000003", "/home/dev/beta");
    session("d4444444-0000-4000-8000-000000000004", "/home/dev/alpha");
    // The gamma session asks for a permission; its bridge waits for the answer.
    std::string ask = listPayload("03-PreToolUse.json", "a1111111-0000-4000-8000-000000000001", "/home/dev/gamma");
    const std::string from = "\"hook_event_name\":\"PreToolUse\"";
    ask.replace(ask.find(from), from.size(), "\"hook_event_name\":\"PermissionRequest\"");
    testing::BridgeChild asking({"--source", "claude"}, ask);

    const std::set<std::string> titles{"alpha", "beta", "gamma", "aardvark"};
    const Entries expected{"head:NEEDS YOU", "card:gamma", "head:alpha", "card:alpha",
                           "head:beta",      "card:beta",  "card:beta"};
    const Entries order = orderWhen(titles, [&](const Entries& entries) { return entries == expected; });
    EXPECT_EQ(order, expected) << "needs-you first, then the folders by name with their cards";
    shot("session-list-sections");

    // The waiting card's details box opens from its Details key, left of ALLOW ONCE.
    const std::vector<std::string> closed = labels();
    std::optional<QPoint> allow;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            allow = listAllowKey(shot("session-list-before-details"));
            return allow.has_value();
        },
        30s));
    desktop.run("xdotool mousemove " + std::to_string(allow->x() - 30) + " " + std::to_string(allow->y() + 6) +
                " click 1");
    std::vector<std::string> opened;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            opened = labels();
            return opened.size() > closed.size();
        },
        30s))
        << "the details box never opened";
    const std::string detail = *std::ranges::find_if(
        opened, [&](const std::string& name) { return std::ranges::find(closed, name) == closed.end(); });
    shot("session-list-details-open");

    // A session in a new folder that sorts first: its group comes in above the others, which move down.
    session("e5555555-0000-4000-8000-000000000005", "/home/dev/aardvark");
    const Entries moved{"head:NEEDS YOU", "card:gamma", "head:aardvark", "card:aardvark", "head:alpha",
                        "card:alpha",     "head:beta",  "card:beta",     "card:beta"};
    EXPECT_EQ(orderWhen(titles, [&](const Entries& entries) { return entries == moved; }), moved);
    EXPECT_THAT(labels(), ::testing::Contains(detail)) << "the open details box closed when the groups moved";
    shot("session-list-reordered-details-open");

    // The pointer leaves; a turn ends: the completion card shows that session alone.
    desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " + std::to_string(screenHeight - 10));
    bridgeAs("03-PreToolUse.json", "d4444444-0000-4000-8000-000000000004", "/home/dev/alpha");
    bridgeAs("04-PostToolUse.json", "d4444444-0000-4000-8000-000000000004", "/home/dev/alpha");
    bridgeAs("05-Stop.json", "d4444444-0000-4000-8000-000000000004", "/home/dev/alpha");
    Entries completion;
    const bool alone = testing::waitForLooking(
        [&] {
            completion = listOrder(titles);
            return completion == Entries{"card:alpha"};
        },
        60s);
    EXPECT_TRUE(alone) << ::testing::PrintToString(completion);
    shot("session-list-completion");
    asking.kill();
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
