// Dragging group heads and cards in the built application on a private X desktop, with sessions in four
// folders bridged by the real `vidav-bridge` and the real pointer pressed, moved in steps and let go
// (xdotool): a group dragged to the top leads the list, a card dragged into another group lands there, an
// unpinned group pulled above a pinned one stays under it, "Move group down" and "Move card up" move a head
// and a card; the orders are read from the accessibility tree and from the settings file, and survive a
// restart. A card held over the Codex desktop app's group is refused there. Mid-drag shots, each taken once
// the application draws the drag under the pointer, show the lifted head or card, the drop line and the
// captions.
#include "ChildProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h" // waitForLooking
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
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

class ListDragEndToEnd : public testing::RealAppDesktop {
protected:
    ListDragEndToEnd() { settingsJson = R"({"smartSuppress": false, "maxVisibleSessions": 10})"; }

    /// The sessions file the application restores at start, when a test sets it.
    std::string sessionsJson;
    void SetUp() override {
        if (!sessionsJson.empty()) {
            fs::create_directories(testing::testHome() / ".vidav");
            testing::writeFile(testing::testHome() / ".vidav/sessions.json", sessionsJson);
        }
        RealAppDesktop::SetUp();
    }

    void bridge(const std::string& file, std::size_t index) const {
        testing::BridgeChild child({"--source", "claude"},
                                   testing::bashTurnPayload(file, id(index), "/home/dev/" + kFolders[index]));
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
    /// Cards show their folder's name, or the title their session was given.
    Names titles;
    bool isCard(const testing::AccessibleNode& node) const {
        return node.role == "push button" &&
               (isFolder(node.name) || std::ranges::find(titles, node.name) != titles.end());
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
            else if (isCard(node) && !under.empty())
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
            else if (isCard(node) && under == group)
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
    /// The list's moves the card or head `name` offers now, once the panel shows it.
    std::optional<Names> movesOf(const std::string& role, const std::string& name) {
        std::optional<Names> moves;
        showsSoon([&] {
            const auto node = find(role, name);
            if (!node)
                return false;
            moves.emplace();
            for (const std::string& action : accessibility.actions(*node))
                if (action.starts_with("Move "))
                    moves->push_back(action);
            return true;
        });
        return moves;
    }
    /// Performs the action on the node `name` until `done` holds, the panel held open meanwhile.
    bool act(const std::string& role, const std::string& name, const std::string& action,
             const std::function<bool()>& done) {
        return showsSoon([&] {
            if (done())
                return true;
            const auto node = find(role, name);
            return node && accessibility.doAction(*node, action) && testing::waitForLooking(done, 5s);
        });
    }
    std::optional<testing::AccessibleNode> find(const std::string& role, const std::string& name) const {
        for (const auto& node : showing())
            if (node.role == role && node.name == name)
                return node;
        return std::nullopt;
    }
    /// Opens the panel with the pointer at its top until every head shows.
    /// Waits until the list shows `heads` group heads; `seen` gets their order from that same look, since a
    /// second look may catch the list folding away.
    bool listShows(std::size_t heads, Names* seen = nullptr) {
        return testing::waitForLooking(
            [&] {
                Names order = headOrder();
                if (order.size() == heads) {
                    if (seen != nullptr)
                        *seen = std::move(order);
                    return true;
                }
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
    /// Whether `look` holds within 30 seconds, the panel held open meanwhile.
    bool showsSoon(const std::function<bool()>& look) {
        return testing::waitForLooking(
            [&] {
                holdOpen();
                return look();
            },
            30s);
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
    /// Presses `node` at (x, y), moves the pointer to `toY` and holds it there until the application draws
    /// the node lifted under the pointer: on a loaded machine the moves may reach it well after they were
    /// made, and a shot taken before would show the drag where it began.
    bool holdAt(const testing::AccessibleNode& node, int x, int y, int toY) const {
        pressAndMove(x, y, toY);
        const int liftedY = node.y + (toY - y);
        return testing::waitForLooking(
            [&] {
                const auto now = find(node.role, node.name);
                return now && std::abs(now->y - liftedY) <= 6;
            },
            30s);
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
    Names before;
    ASSERT_TRUE(listShows(4, &before)) << "the list never showed the four groups";
    shot("list-drag-before");

    // The last group's head, pressed left of its buttons and pulled above the first head, leads the list.
    const auto last = find("heading", before.back());
    const auto first = find("heading", before.front());
    ASSERT_TRUE(last && first);
    ASSERT_TRUE(holdAt(*last, last->x + 10, last->y + last->height / 2, first->y - 10));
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
    ASSERT_TRUE(holdAt(*card, card->x + 20, card->y + 40, target->y + 4));
    shot("list-drag-card-line");
    release();
    ASSERT_TRUE(testing::waitForLooking([&] { return cardGroups()[moved] == expected[0]; }, 30s))
        << "the card stayed in its group";
    // The settings are written on the save queue, after the list has redrawn.
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return storedSettings().find("panelCardHomes") != std::string::npos; }, 30s))
        << storedSettings();
    Names three;
    ASSERT_TRUE(listShows(3, &three)) << "its emptied group did not go";

    // Pinned, the leading group keeps the top: another head pulled above it stays under it, and the list
    // says so while the pointer holds it there.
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
    ASSERT_TRUE(holdAt(*pulled, pulled->x + 10, pulled->y + pulled->height / 2, pinned->y - 12));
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
    Names finalOrder;
    ASSERT_TRUE(listShows(3, &finalOrder));

    // "Move card up" over the bus puts the leading group's second card first; the first card offers no
    // such move.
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
    // The settings are written on the save queue, after the list has redrawn.
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return storedSettings().find("panelCardOrder") != std::string::npos; }, 30s))
        << storedSettings();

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

class ListMovesOverAccessibility : public ListDragEndToEnd {
protected:
    ListMovesOverAccessibility() { titles = {"Fix the login", "Tidy the docs"}; }

    /// In the first folder two Claude Code sessions, each with the title its transcript gives it, and a Codex
    /// one; one Claude Code session in each of the next two folders.
    void startSessions() const {
        const fs::path transcripts = testing::testHome() / ".claude/projects/-home-dev-alpha";
        fs::create_directories(transcripts);
        const auto start = [](const std::string& sessionId, const std::string& folder) {
            for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"}) {
                testing::BridgeChild child({"--source", "claude"},
                                           testing::bashTurnPayload(file, sessionId, "/home/dev/" + folder));
                ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
            }
        };
        for (std::size_t index = 0; index < titles.size(); ++index) {
            testing::writeFile(transcripts / (id(index) + ".jsonl"),
                               R"({"type":"custom-title","customTitle":")" + titles[index] +
                                   R"(","sessionId":")" + id(index) + "\"}\n");
            start(id(index), kFolders[0]);
        }
        const std::string codex = JSONValue{{"hook_event_name", "UserPromptSubmit"},
                                            {"session_id", "019b3d5f-2e8a-7b41-8c6d-4f1a9e2b7c30"},
                                            {"cwd", "/home/dev/" + kFolders[0]},
                                            {"prompt", "Check the release notes"}}
                                      .dump();
        testing::BridgeChild child({"--source", "codex"}, codex);
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
        start(id(titles.size()), kFolders[1]);
        start(id(titles.size() + 1), kFolders[2]);
    }
};

TEST_F(ListMovesOverAccessibility, CardsAndGroupsMoveWithinTheirBlocksAndStoreTheirOrders) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    startSessions();
    const auto titled = [&] {
        const Names shown = cardsUnder("alpha");
        return shown.size() == 3 && std::ranges::all_of(titles, [&](const std::string& title) {
                   return std::ranges::find(shown, title) != shown.end();
               });
    };
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (headOrder().size() == 3 && titled())
                return true;
            pointAtBand();
            return false;
        },
        60s))
        << ::testing::PrintToString(cardsUnder("alpha"));

    // Pinned, the Claude Code cards of the folder (one pin key: the folder and the agent) lead it above the
    // Codex card. The last pinned card does not go down, the first card under them does not go up.
    ASSERT_TRUE(act("push button", titles[1], "Pin", [&] { return !stored("pinnedSessions").empty(); }));
    Names order;
    ASSERT_TRUE(showsSoon([&] {
        order = cardsUnder("alpha");
        return order.size() == 3 && order[2] == kFolders[0];
    })) << ::testing::PrintToString(order);
    EXPECT_EQ(movesOf("push button", order[0]), Names{"Move card down"});
    EXPECT_EQ(movesOf("push button", order[1]), Names{"Move card up"}) << "the last pinned card";
    EXPECT_EQ(movesOf("push button", order[2]), Names{}) << "the first card under the pinned ones";

    // "Move card up" over the bus reorders the pinned cards and stores the order.
    const Names swapped{order[1], order[0], order[2]};
    ASSERT_TRUE(act("push button", order[1], "Move card up", [&] { return cardsUnder("alpha") == swapped; }))
        << ::testing::PrintToString(cardsUnder("alpha"));
    // The settings are written on the save queue, after the list has redrawn.
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return storedSettings().find("panelCardOrder") != std::string::npos; }, 30s))
        << storedSettings();

    // A pinned group leads; the groups move among their own band only.
    const Names heads = headOrder();
    ASSERT_TRUE(act("heading", heads[2], "Pin", [&] { return !stored("pinnedWorkspaces").empty(); }));
    const Names pinnedFirst{heads[2], heads[0], heads[1]};
    ASSERT_TRUE(showsSoon([&] { return headOrder() == pinnedFirst; }))
        << ::testing::PrintToString(headOrder());
    EXPECT_EQ(movesOf("heading", pinnedFirst[0]), Names{}) << "the only pinned group stays";
    EXPECT_EQ(movesOf("heading", pinnedFirst[1]), Names{"Move group down"});
    EXPECT_EQ(movesOf("heading", pinnedFirst[2]), Names{"Move group up"});
    ASSERT_TRUE(act("heading", pinnedFirst[1], "Move group down", [&] {
        return headOrder() == Names{pinnedFirst[0], pinnedFirst[2], pinnedFirst[1]};
    })) << ::testing::PrintToString(headOrder());
    EXPECT_EQ(stored("panelGroupOrder").find(pinnedFirst[0]), std::string::npos)
        << "an unpinned move writes only the group order";
    EXPECT_THAT(stored("pinnedWorkspaces"), ::testing::HasSubstr(pinnedFirst[0]));
    desktop.stopClient(app);
}

/// Now as the sessions file writes its dates.
std::string savedNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%FT%TZ", &utc);
    return text;
}

/// A Codex desktop app laid out as the application recognises one: its main executable (a copy of the
/// shell) running the Codex it ships (a copy of `sleep`), which hosts the app's thread.
class CodexAppProcesses {
public:
    CodexAppProcesses() {
        const fs::path bundle = testing::testHome() / "apps/Codex.app/Contents";
        fs::create_directories(bundle / "MacOS");
        fs::create_directories(bundle / "Resources");
        fs::copy_file("/bin/sh", bundle / "MacOS/Codex");
        fs::copy_file("/bin/sleep", bundle / "Resources/codex");
        const fs::path pidFile = testing::testHome() / "codex-app.pid";
        host_.emplace(std::vector<std::string>{(bundle / "MacOS/Codex").string(), "-c",
                                               "'" + (bundle / "Resources/codex").string() +
                                                   "' 600 & echo $! > '" + pidFile.string() + "'; wait"},
                      testing::nestedRunEnvironment({}), testing::testHome(),
                      testing::testHome() / "codex-app.out");
        testing::waitForLooking(
            [&] {
                const std::string text = fs::exists(pidFile) ? testing::readFile(pidFile) : "";
                threadProcess_ = std::atoi(text.c_str());
                return !text.empty() && text.back() == '\n';
            },
            30s);
    }
    /// The process of the app's thread; 0 when the app did not start.
    int threadProcess() const { return threadProcess_; }

private:
    std::optional<testing::ChildProcess> host_;
    int threadProcess_ = 0;
};

class ListDragRefusal : public ListDragEndToEnd {
protected:
    // The app's thread that the last run showed comes back with the application, its process still running.
    ListDragRefusal() {
        const std::string now = savedNow();
        sessionsJson = R"([{"sessionId":"codexapp:019b2c4e-7d1a-7c52-9f0e-5b8d3a1e6f20","source":"codex",)"
                       R"("startTime":")" +
                       now + R"(","lastActivity":")" + now +
                       R"(",)"
                       R"("providerSessionId":"019b2c4e-7d1a-7c52-9f0e-5b8d3a1e6f20",)"
                       R"("termBundleId":"com.openai.codex","codexAppBundleIsProcessGuess":true,)"
                       R"("cliPid":)" +
                       std::to_string(codexApp.threadProcess()) +
                       R"(,)"
                       R"("lastUserPrompt":"Tidy the release notes","capturedEnvironment":{}}])";
    }

    CodexAppProcesses codexApp;
};

TEST_F(ListDragRefusal, ACardHeldOverTheCodexAppGroupIsRefusedWithACaptionAndStaysInItsGroup) {
    ASSERT_GT(codexApp.threadProcess(), 0) << "the Codex app's processes did not start";
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    for (std::size_t index = 0; index < 2; ++index)
        for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"})
            bridge(file, index);
    // The app's group follows the workspaces; its place is read once every card has come.
    Names heads;
    std::optional<testing::AccessibleNode> appHead;
    std::optional<testing::AccessibleNode> card;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            heads = headOrder();
            if (heads.size() == 2) {
                card = find("push button", heads.back());
                appHead = find("heading", "Codex, app");
                if (card && appHead && appHead->y > card->y + card->height)
                    return true;
            }
            pointAtBand();
            return false;
        },
        60s))
        << "the list never showed the two folders above the restored Codex app card";

    // Held over the app's group, the card is refused: no drop line, and the caption under the group's head
    // says why (looked at in the shot).
    ASSERT_TRUE(holdAt(*card, card->x + 20, card->y + 40, appHead->y + appHead->height + 30));
    const QImage held = shot("list-drag-refused-caption");
    EXPECT_FALSE(held.isNull());
    release();
    // Let go there, it stays where it was and nothing is stored.
    ASSERT_TRUE(showsSoon([&] { return headOrder() == heads && cardGroups()[heads.back()] == heads.back(); }))
        << ::testing::PrintToString(cardGroups());
    const std::string settings = storedSettings();
    EXPECT_THAT(settings, ::testing::Not(::testing::HasSubstr("panelCardHomes")));
    EXPECT_THAT(settings, ::testing::Not(::testing::HasSubstr("panelCardOrder")));
    EXPECT_TRUE(showsSoon([&] { return find("heading", "Codex, app").has_value(); }))
        << "the app's group went";
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
