// Dragging group heads and cards in the built application on a private X desktop, with sessions in four
// folders bridged by the real `vidav-bridge` and the real pointer pressed, moved in steps and let go
// (xdotool): a group dragged to the top leads the list, a card dragged into another group lands there, an
// unpinned group pulled above a pinned one stays under it, "Move group down" moves a head; the orders are
// read from the accessibility tree and from the settings file, and survive a restart. Mid-drag shots show the
// lifted head, the drop line and the caption.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const Names kFolders{"alpha", "beta", "gamma", "delta"};

std::string id(std::size_t index) {
    return "d" + std::to_string(index) + "000000-0000-4000-8000-00000000000" + std::to_string(index);
}

/// The recorded Claude Code turn's payload `file`, for `sessionId` working in the folder `name`.
std::string payloadFor(const std::string& file, const std::string& sessionId, const std::string& name) {
    std::string payload = testing::readFile(testing::sharedFixture("claude-code/bash-turn/" + file));
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (auto at = payload.find(from); at != std::string::npos; at = payload.find(from, at + to.size()))
            payload.replace(at, from.size(), to);
    };
    replace("4433de9e-3fd4-4ce7-a3e6-034553ca1efe", sessionId);
    replace("\"cwd\":\"/home/dev/project\"", "\"cwd\":\"/home/dev/" + name + "\"");
    return payload;
}

class ListDragEndToEnd : public testing::RealAppDesktop {
protected:
    ListDragEndToEnd() { settingsJson = R"({"smartSuppress": false, "maxVisibleSessions": 10})"; }

    void bridge(const std::string& file, std::size_t index) const {
        testing::BridgeChild child({"--source", "claude"}, payloadFor(file, id(index), kFolders[index]));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }
    void workInEveryFolder() const {
        for (std::size_t index = 0; index < kFolders.size(); ++index)
            for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"})
                bridge(file, index);
    }

    /// Every showing node, top to bottom by its place on the screen.
    std::vector<testing::AccessibleNode> showing() const {
        std::vector<testing::AccessibleNode> nodes;
        const auto tree = accessibility.tree(app, true);
        if (!tree)
            return nodes;
        std::function<void(const testing::AccessibleNode&)> walk = [&](const testing::AccessibleNode& at) {
            if (!at.showing)
                return;
            nodes.push_back(at);
            for (const auto& child : at.children)
                walk(child);
        };
        walk(*tree);
        std::ranges::stable_sort(nodes, {}, &testing::AccessibleNode::y);
        return nodes;
    }
    static bool isFolder(const std::string& name) {
        return std::ranges::find(kFolders, name) != kFolders.end();
    }

    /// The group heads in the order the list shows them.
    Names headOrder() const {
        Names names;
        for (const auto& node : showing())
            if (node.role == "heading" && isFolder(node.name))
                names.push_back(node.name);
        return names;
    }
    /// The group each card shows under, by the card's name.
    std::map<std::string, std::string> cardGroups() const {
        std::map<std::string, std::string> groups;
        std::string under;
        for (const auto& node : showing()) {
            if (node.role == "heading" && isFolder(node.name))
                under = node.name;
            else if (node.role == "push button" && isFolder(node.name) && !under.empty())
                groups[node.name] = under;
        }
        return groups;
    }
    /// The cards a group shows, top to bottom.
    Names cardsUnder(const std::string& group) const {
        Names names;
        std::string under;
        for (const auto& node : showing()) {
            if (node.role == "heading" && isFolder(node.name))
                under = node.name;
            else if (node.role == "push button" && isFolder(node.name) && under == group)
                names.push_back(node.name);
        }
        return names;
    }
    /// The card named `name` that offers the move `action`: the card itself, not a control on it.
    std::optional<testing::AccessibleNode> cardOffering(const std::string& name,
                                                        const std::string& action) const {
        for (const auto& node : showing()) {
            if (node.name != name)
                continue;
            const std::vector<std::string> actions = accessibility.actions(node);
            if (std::ranges::find(actions, action) != actions.end())
                return node;
        }
        return std::nullopt;
    }
    std::optional<testing::AccessibleNode> find(const std::string& role, const std::string& name) const {
        for (const auto& node : showing())
            if (node.role == role && node.name == name)
                return node;
        return std::nullopt;
    }
    /// Opens the panel with the pointer at its top until every head shows.
    bool listShows(std::size_t heads) {
        return testing::waitForLooking(
            [&] {
                if (headOrder().size() == heads)
                    return true;
                pointAtBand();
                return false;
            },
            60s);
    }

    /// Opens the panel again when it closed (a look at the tree may outlast its stay on a loaded machine).
    void holdOpen() {
        if (headOrder().empty())
            pointAtBand();
    }

    /// Presses at (x, y), moves the pointer in 6-point steps to `toY` and holds it there.
    void pressAndMove(int x, int y, int toY) const {
        std::string command =
            "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1";
        const int direction = toY < y ? -1 : 1;
        for (int at = y + 6 * direction; direction * (toY - at) > 0; at += 6 * direction)
            command += " mousemove " + std::to_string(x) + " " + std::to_string(at) + " sleep 0.02";
        command += " mousemove " + std::to_string(x) + " " + std::to_string(toY);
        desktop.run(command);
    }
    void release() const { desktop.run("xdotool mouseup 1"); }

    /// One stored JSON array of strings, as Python reads the settings file; empty when absent.
    std::string stored(const std::string& key) const {
        const std::string value = desktop
                                      .run("python3 -c 'import json, sys; "
                                           "print(json.load(open(sys.argv[1])).get(sys.argv[2], \"\"))' '" +
                                           FileSettingsBackend::standardPath().string() + "' '" + key + "'")
                                      .value_or("");
        return value.substr(0, value.find('\n'));
    }
};

TEST_F(ListDragEndToEnd, HeadsAndCardsDragToNewSeatsThatAreStoredAndOutliveARestart) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    workInEveryFolder();
    ASSERT_TRUE(listShows(4)) << "the list never showed the four groups";
    const Names before = headOrder();
    shot("list-drag-before");

    // The last group's head, pressed left of its buttons and pulled above the first head, leads the list.
    const auto last = find("heading", before.back());
    const auto first = find("heading", before.front());
    ASSERT_TRUE(last && first);
    pressAndMove(last->x + 10, last->y + last->height / 2, first->y - 10);
    const QImage lifted = shot("list-drag-group-line");
    EXPECT_FALSE(lifted.isNull());
    release();
    Names expected{before.back(), before[0], before[1], before[2]};
    ASSERT_TRUE(testing::waitForLooking([&] { return headOrder() == expected; }, 30s))
        << ::testing::PrintToString(headOrder());
    ASSERT_TRUE(
        testing::waitForLooking([&] { return stored("panelGroupOrder").find(before.back()) == 2; }, 30s))
        << storedSettings();
    EXPECT_EQ(stored("pinnedWorkspaces").find(before.back()), std::string::npos);

    // The card of the second group dragged onto the first group's card lands in the first group.
    const std::string moved = expected[1];
    const auto card = find("push button", moved);
    const auto target = find("push button", expected[0]);
    ASSERT_TRUE(card && target);
    pressAndMove(card->x + 20, card->y + 40, target->y + 4);
    shot("list-drag-card-line");
    release();
    ASSERT_TRUE(testing::waitForLooking([&] { return cardGroups()[moved] == expected[0]; }, 30s))
        << "the card stayed in its group";
    EXPECT_THAT(storedSettings(), ::testing::HasSubstr("panelCardHomes"));
    ASSERT_TRUE(listShows(3)) << "its emptied group did not go";

    // Pinned, the leading group keeps the top: another head pulled above it stays under it, and the list
    // says so while the pointer holds it there.
    const Names three = headOrder();
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (!stored("pinnedWorkspaces").empty())
                return true;
            holdOpen();
            const auto head = find("heading", three[0]);
            return head && accessibility.doAction(*head, "Pin");
        },
        30s));
    ASSERT_TRUE(testing::waitForLooking([&] { return !stored("pinnedWorkspaces").empty(); }, 30s));
    EXPECT_THAT(stored("pinnedWorkspaces"), ::testing::HasSubstr(three[0]));
    const auto pinned = find("heading", three[0]);
    const auto pulled = find("heading", three[2]);
    ASSERT_TRUE(pinned && pulled);
    pressAndMove(pulled->x + 10, pulled->y + pulled->height / 2, pinned->y - 12);
    shot("list-drag-pinned-caption");
    release();
    const Names pinnedOrder{three[0], three[2], three[1]};
    ASSERT_TRUE(testing::waitForLooking([&] { return headOrder() == pinnedOrder; }, 30s))
        << ::testing::PrintToString(headOrder());
    EXPECT_EQ(stored("pinnedWorkspaces").find(three[2]), std::string::npos)
        << "an unpinned drop writes only the group order";

    // "Move group down" over the accessibility bus moves a head the same way.
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (headOrder() == Names{three[0], three[1], three[2]})
                return true;
            holdOpen();
            const auto head = find("heading", three[2]);
            return head && accessibility.doAction(*head, "Move group down") &&
                   testing::waitForLooking([&] { return headOrder() != pinnedOrder; }, 5s);
        },
        30s))
        << ::testing::PrintToString(headOrder());
    const Names finalOrder = headOrder();

    // "Move card up" over the bus puts the leading group's second card first; the first card offers no
    // such move.
    ASSERT_TRUE(listShows(3));
    const Names twoCards = cardsUnder(finalOrder[0]);
    ASSERT_EQ(twoCards.size(), 2U) << ::testing::PrintToString(twoCards);
    std::optional<testing::AccessibleNode> top;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            holdOpen();
            top = cardOffering(twoCards[0], "Move card down");

            return top.has_value();
        },
        30s))
        << "the first card offers no move down";
    EXPECT_THAT(accessibility.actions(*top), ::testing::Not(::testing::Contains("Move card up")));
    const Names swapped{twoCards[1], twoCards[0]};
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (cardsUnder(finalOrder[0]) == swapped)
                return true;
            holdOpen();
            const auto second = cardOffering(twoCards[1], "Move card up");
            return second && accessibility.doAction(*second, "Move card up") &&
                   testing::waitForLooking([&] { return cardsUnder(finalOrder[0]) == swapped; }, 5s);
        },
        30s))
        << ::testing::PrintToString(cardsUnder(finalOrder[0]));
    EXPECT_THAT(storedSettings(), ::testing::HasSubstr("panelCardOrder"));

    // The orders outlive a restart of the application.
    restart();
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    for (std::size_t index = 0; index < kFolders.size(); ++index)
        bridge("02-UserPromptSubmit.json", index);
    ASSERT_TRUE(listShows(3));
    EXPECT_EQ(headOrder(), finalOrder);
    EXPECT_EQ(cardGroups()[moved], finalOrder[0]);
    EXPECT_EQ(cardsUnder(finalOrder[0]), swapped);
    shot("list-drag-after-restart");
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
