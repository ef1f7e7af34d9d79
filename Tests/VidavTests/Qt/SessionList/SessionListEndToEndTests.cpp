// The built application's session list as a person meets it on a private X desktop: sessions in several
// folders bridged by the real `vidav-bridge`, one of them waiting on a permission. The list's order, read
// from the application's accessibility tree as a screen reader reads it, is the needs-you section, then one
// head per folder by name with its cards; a card's open details box stays open while a new folder's group
// pushes the others down; a finished turn's completion card stands alone. Each state is kept as a PNG.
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
#include <utility>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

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
    // Room for every group at once, so what the test reads is on screen rather than scrolled away.
    SessionListEndToEnd() { settingsJson = R"({"smartSuppress": false, "maxVisibleSessions": 10})"; }

    void bridgeAs(const std::string& file, const std::string& sessionId, const std::string& cwd) const {
        testing::BridgeChild child({"--source", "claude"}, testing::bashTurnPayload(file, sessionId, cwd));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }

    void session(const std::string& sessionId, const std::string& cwd) const {
        bridgeAs("01-SessionStart.json", sessionId, cwd);
        bridgeAs("02-UserPromptSubmit.json", sessionId, cwd);
    }

    /// The list's heads and cards from the top of the screen down, as "head:<name>" and "card:<title>"; cards
    /// are the buttons named by one of `titles`. Read by place, not by the tree's order of children: a list
    /// view keeps its rows' items in the order they were made, and the order a person sees is the screen's.
    Entries listOrder(const std::set<std::string>& titles) const {
        const auto tree = accessibility.tree(app, true);
        return tree ? listOrder(*tree, titles) : Entries{};
    }

    static Entries listOrder(const testing::AccessibleNode& tree, const std::set<std::string>& titles) {
        std::vector<std::pair<int, std::string>> placed;
        std::function<void(const testing::AccessibleNode&)> walk = [&](const testing::AccessibleNode& node) {
            if (!node.showing)
                return;
            if (node.role == "heading")
                placed.emplace_back(node.y, "head:" + node.name);
            else if (node.role == "push button" && titles.contains(node.name))
                placed.emplace_back(node.y, "card:" + node.name);
            for (const auto& child : node.children)
                walk(child);
        };
        walk(tree);
        std::ranges::stable_sort(placed, {}, &std::pair<int, std::string>::first);
        Entries entries;
        for (auto& [y, entry] : placed)
            entries.push_back(std::move(entry));
        return entries;
    }

    /// Waits until `done` takes the list's order, opening the list with the pointer meanwhile.
    Entries orderWhen(const std::set<std::string>& titles, const std::function<bool(const Entries&)>& done) {
        Entries entries;
        testing::waitForLooking(
            [&] {
                pointAtBand();
                entries = listOrder(titles);
                return done(entries);
            },
            60s);
        return entries;
    }

    std::vector<std::string> buttons() const {
        const auto tree = accessibility.tree(app);
        return tree
                   ? testing::showingNames(*tree, [](const auto& node) { return node.role == "push button"; })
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
    const std::set<std::string> titles{"alpha", "beta", "gamma", "aardvark"};
    // The list is open before the ask comes: an ask that arrives while the list shows joins it in the
    // needs-you section instead of replacing it with its own card.
    const Entries open{"head:alpha", "card:alpha", "head:beta", "card:beta",
                       "card:beta",  "head:gamma", "card:gamma"};
    EXPECT_EQ(orderWhen(titles, [&](const Entries& entries) { return entries == open; }), open);
    // The gamma session asks for a permission; its bridge waits for the answer.
    std::string ask = testing::bashTurnPayload("03-PreToolUse.json", "a1111111-0000-4000-8000-000000000001",
                                               "/home/dev/gamma");
    const std::string from = "\"hook_event_name\":\"PreToolUse\"";
    ask.replace(ask.find(from), from.size(), "\"hook_event_name\":\"PermissionRequest\"");
    testing::BridgeChild asking({"--source", "claude"}, ask);

    const Entries expected{"head:NEEDS YOU · 1", "card:gamma", "head:alpha", "card:alpha",
                           "head:beta",          "card:beta",  "card:beta"};
    const Entries order = orderWhen(titles, [&](const Entries& entries) { return entries == expected; });
    EXPECT_EQ(order, expected) << "needs-you first, then the folders by name with their cards";
    shot("session-list-sections");

    // The waiting card's details box opens from its Details key, left of ALLOW ONCE; the key then reads
    // Collapse, and closes the box again.
    const auto detailsOpen = [&] {
        const std::vector<std::string> shown = buttons();
        return std::ranges::find(shown, "Collapse") != shown.end();
    };
    ASSERT_FALSE(detailsOpen());
    std::optional<QPoint> allow;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            allow = listAllowKey(shot("session-list-before-details"));
            return allow.has_value();
        },
        30s));
    desktop.run("xdotool mousemove " + std::to_string(allow->x() - 30) + " " +
                std::to_string(allow->y() + 6) + " click 1");
    ASSERT_TRUE(testing::waitForLooking(detailsOpen, 30s))
        << "the details box never opened: " << ::testing::PrintToString(buttons());
    shot("session-list-details-open");

    // A session in a new folder that sorts first: its group comes in above the others, which move down.
    session("e5555555-0000-4000-8000-000000000005", "/home/dev/aardvark");
    const Entries moved{"head:NEEDS YOU · 1", "card:gamma", "head:aardvark", "card:aardvark", "head:alpha",
                        "card:alpha",         "head:beta",  "card:beta",     "card:beta"};
    EXPECT_EQ(orderWhen(titles, [&](const Entries& entries) { return entries == moved; }), moved);
    EXPECT_TRUE(detailsOpen()) << "the open details box closed when the groups moved";
    shot("session-list-reordered-details-open");

    // The ask is given up (its agent goes), so no prompt competes with what follows. The pointer leaves; a
    // turn ends: the completion card shows that session alone.
    asking.kill();
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            const Entries now = listOrder(titles);
            return !now.empty() && std::ranges::none_of(now, [](const std::string& entry) {
                return entry.starts_with("head:NEEDS YOU");
            });
        },
        60s))
        << "the given-up ask still needs the user";
    desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " +
                std::to_string(screenHeight - 10));
    // The card goes after a few seconds unless the pointer comes onto it, and a look at the tree may take
    // longer than that on a loaded machine: once the list has gone, the pointer waits where the card will
    // show, in its top bar left of the switches.
    const int restX = screenWidth / 2 - 220;
    const int restY = 20;
    ASSERT_TRUE(testing::waitForLooking(
        [&] { return listOrder(titles).empty() && desktopShowsAt(restX, restY); }, 60s))
        << "the list stayed open without the pointer";
    desktop.run("xdotool mousemove " + std::to_string(restX) + " " + std::to_string(restY));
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
    desktop.stopClient(app);
}

// An ask that comes while the list is open joins its needs-you plate; ALLOW ONCE there answers the agent's
// bridge, and the card goes back to its folder once it has cooled.
TEST_F(SessionListEndToEnd, AllowOnceOnTheNeedsYouPlateAnswersTheBridgeAndTheCardLeavesThePlate) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    const std::string id = "f6666666-0000-4000-8000-000000000006";
    session(id, "/home/dev/delta");
    session("a1111111-0000-4000-8000-000000000001", "/home/dev/gamma");
    const std::set<std::string> titles{"delta", "gamma"};
    const Entries open{"head:delta", "card:delta", "head:gamma", "card:gamma"};
    EXPECT_EQ(orderWhen(titles, [&](const Entries& entries) { return entries == open; }), open);

    std::string ask = testing::bashTurnPayload("03-PreToolUse.json", id, "/home/dev/delta");
    const std::string from = "\"hook_event_name\":\"PreToolUse\"";
    ask.replace(ask.find(from), from.size(), "\"hook_event_name\":\"PermissionRequest\"");
    testing::BridgeChild asking({"--source", "claude"}, ask);
    const Entries zone{"head:NEEDS YOU · 1", "card:delta", "head:gamma", "card:gamma"};
    EXPECT_EQ(orderWhen(titles, [&](const Entries& entries) { return entries == zone; }), zone)
        << "one waiting card on the plate, counted in its header";
    shot("needs-you-zone-one");

    std::optional<QPoint> allow;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            allow = listAllowKey(shot("needs-you-zone-before-allow"));
            return allow.has_value();
        },
        30s));
    desktop.run("xdotool mousemove " + std::to_string(allow->x() + 10) + " " +
                std::to_string(allow->y() + 6) + " click 1");
    ASSERT_TRUE(testing::waitForLooking([&] { return asking.exited(); }, 30s)) << "the bridge still waits";
    EXPECT_THAT(asking.standardOutput(), ::testing::HasSubstr("\"allow\""));

    // The answered card cools for a moment and the empty plate is held briefly; then only the folders stay.
    const Entries after{"head:delta", "card:delta", "head:gamma", "card:gamma"};
    EXPECT_EQ(orderWhen(titles, [&](const Entries& entries) { return entries == after; }), after)
        << "the answered card never left the plate";
    shot("needs-you-zone-answered");
    desktop.stopClient(app);
}

TEST_F(SessionListEndToEnd, AStopAtTheUsageLimitBringsTheNoticeWhoseCrossHidesItUntilAnotherSessionStalls) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    const std::string first = "c3333333-0000-4000-8000-000000000003";
    const std::string second = "d4444444-0000-4000-8000-000000000004";
    session(first, "/home/dev/delta");
    session(second, "/home/dev/gamma");
    const auto hitLimit = [&](const std::string& id, const std::string& cwd) {
        testing::BridgeChild child({"--source", "claude"},
                                   R"({"hook_event_name":"StopFailure","session_id":")" + id +
                                       R"(","cwd":")" + cwd +
                                       R"(","error":"rate_limit",)"
                                       R"("last_assistant_message":"You've hit your limit · resets 3pm"})");
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    };
    // The notice as the screen shows it: its statement and its cross.
    const auto notice = [&](const std::string& statement) {
        std::optional<testing::AccessibleNode> cross;
        bool said = false;
        const auto tree = accessibility.tree(app, true);
        std::function<void(const testing::AccessibleNode&)> walk = [&](const testing::AccessibleNode& node) {
            if (!node.showing)
                return;
            if (node.name == statement)
                said = true;
            if (node.role == "push button" && node.name == "Hide this notice")
                cross = node;
            for (const auto& child : node.children)
                walk(child);
        };
        if (tree)
            walk(*tree);
        return said ? cross : std::nullopt;
    };
    hitLimit(first, "/home/dev/delta");
    // The cross is clicked where it rests: the panel may still be widening when the notice first shows.
    std::optional<testing::AccessibleNode> cross;
    std::optional<std::pair<int, int>> seenAt;
    auto seenSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            pointAtBand();
            cross = notice("At its usage limit. You've hit your limit · resets 3pm");
            if (!cross || cross->width <= 0)
                return false;
            const auto now = std::chrono::steady_clock::now();
            if (seenAt != std::pair{cross->x, cross->y}) {
                seenAt = std::pair{cross->x, cross->y};
                seenSince = now;
                return false;
            }
            return now - seenSince >= 250ms;
        },
        60s))
        << "no limit notice for the stalled session";
    shot("limit-notice");

    desktop.run("xdotool mousemove " + std::to_string(cross->x + cross->width / 2) + " " +
                std::to_string(cross->y + cross->height / 2) + " click 1");
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            pointAtBand();
            return !notice("At its usage limit. You've hit your limit · resets 3pm").has_value() &&
                   !buttons().empty();
        },
        60s))
        << "the cross left the notice up";

    // Another session's stall brings it back, counting both.
    hitLimit(second, "/home/dev/gamma");
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            pointAtBand();
            return notice("2 sessions at their usage limit. You've hit your limit · resets 3pm").has_value();
        },
        60s))
        << "a second stall did not bring the notice back";
    shot("limit-notice-two");
    desktop.stopClient(app);
}

/// The same desktop with a usage cache the real bridge wrote in status-line mode before the launch.
class HeaderUsageEchoEndToEnd : public SessionListEndToEnd {
protected:
    void SetUp() override {
        const auto resetIn = [](std::chrono::hours hours) {
            return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                      (std::chrono::system_clock::now() + hours).time_since_epoch())
                                      .count());
        };
        testing::BridgeChild statusLine(
            {"--statusline"},
            R"({"session_id":"s","rate_limits":{"five_hour":{"used_percentage":13,"resets_at":)" +
                resetIn(2h) + R"(},"seven_day":{"used_percentage":40,"resets_at":)" + resetIn(72h) + "}}}");
        ASSERT_TRUE(testing::waitForLooking([&] { return statusLine.exited(); }, 30s));
        SessionListEndToEnd::SetUp();
    }
};

TEST_F(HeaderUsageEchoEndToEnd, TheOpenPanelsHeaderEchoesTheCachedMeter) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    session("a1111111-0000-4000-8000-000000000001", "/home/dev/gamma");
    std::vector<std::string> echoes;
    std::vector<std::string> rows;
    const bool shown = testing::waitForLooking(
        [&] {
            pointAtBand();
            const auto tree = accessibility.tree(app);
            const auto named = [&](const char* part) {
                return tree ? testing::showingNames(*tree,
                                                    [part](const auto& node) {
                                                        return node.name.find(part) != std::string::npos;
                                                    })
                            : std::vector<std::string>{};
            };
            echoes = named("week 40%");
            // The list's meter row speaks its tooltip: the folder, both reset times and the reading's age.
            rows = named("wk resets");
            if (echoes.empty() || rows.empty())
                return false;
            // Kept while it shows: the panel closes again once the pointer is taken as gone.
            shot("header-usage-echo");
            return true;
        },
        60s);
    EXPECT_TRUE(shown) << "no header echo or meter row of the cached meter";
    if (shown) {
        EXPECT_NE(echoes.front().find("5h 13%"), std::string::npos) << echoes.front();
        EXPECT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows.front().rfind(".claude\n5h resets ", 0), 0U) << rows.front();
    }
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
