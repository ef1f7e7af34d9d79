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
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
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

/// Whether `node`'s place on the screen shows the ALLOW ONCE key's full green (a key not at the head of the
/// queue is dimmed): a run of at least 8 such pixels, so a text's coloured edge is not taken for the key.
bool cardAnswersShowsFullGreen(const QImage& shot, const testing::AccessibleNode& node) {
    const auto green = [&](int x, int y) {
        const QColor colour = QColor::fromRgb(shot.pixel(x, y));
        return colour.green() > 110 && colour.red() < 90 && colour.blue() < 100;
    };
    const int right = std::min(node.x + node.width, shot.width());
    const int bottom = std::min(node.y + node.height, shot.height());
    for (int y = std::max(node.y, 0); y < bottom; ++y)
        for (int x = std::max(node.x, 0); x + 8 <= right; ++x) {
            int run = 0;
            while (run < 8 && green(x + run, y))
                ++run;
            if (run == 8)
                return true;
        }
    return false;
}

/// Every showing node of `tree` that `wanted` takes, in the tree's order.
void cardAnswersNodes(const testing::AccessibleNode& tree,
                      const std::function<bool(const testing::AccessibleNode&)>& wanted,
                      std::vector<testing::AccessibleNode>& found) {
    if (!tree.showing)
        return;
    if (wanted(tree))
        found.push_back(tree);
    for (const auto& child : tree.children)
        cardAnswersNodes(child, wanted, found);
}

/// The first showing node of `tree` that `wanted` takes.
std::optional<testing::AccessibleNode>
cardAnswersNode(const testing::AccessibleNode& tree,
                const std::function<bool(const testing::AccessibleNode&)>& wanted) {
    if (tree.showing && wanted(tree))
        return tree;
    for (const auto& child : tree.children)
        if (auto found = cardAnswersNode(child, wanted))
            return found;
    return std::nullopt;
}

/// Whether the nodes a test looks at have come to rest: looks for a quarter of a second find them in the same
/// places. Two looks in a row are not enough, since both can fall between two frames of a loaded
/// application's animation.
class CardAnswersRest {
public:
    /// Takes one look at `nodes`; true once they have been where they are now for a quarter of a second.
    bool held(const std::vector<testing::AccessibleNode>& nodes) {
        std::vector<std::array<int, 4>> places;
        for (const auto& node : nodes) {
            if (node.width <= 0 || node.height <= 0)
                return false;
            places.push_back({node.x, node.y, node.width, node.height});
        }
        const auto now = std::chrono::steady_clock::now();
        if (places != places_) {
            places_ = std::move(places);
            since_ = now;
            return false;
        }
        return now - since_ >= std::chrono::milliseconds(250);
    }

private:
    std::vector<std::array<int, 4>> places_;
    std::chrono::steady_clock::time_point since_{};
};

/// A window id as xdotool or xwininfo print it (decimal or hexadecimal); 0 for none.
unsigned long cardAnswersWindowId(const std::optional<std::string>& printed) {
    if (!printed || printed->empty())
        return 0;
    try {
        return std::stoul(*printed, nullptr, 0);
    } catch (const std::exception&) {
        return 0;
    }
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

    /// The showing node `wanted` takes, with its place on the screen, once there is one.
    /// `nudge` runs before each look.
    std::optional<testing::AccessibleNode>
    nodeWhen(const std::function<bool(const testing::AccessibleNode&)>& wanted,
             const std::function<void()>& nudge = {}) {
        std::optional<testing::AccessibleNode> found;
        testing::waitForLooking(
            [&] {
                if (nudge)
                    nudge();
                const auto tree = accessibility.tree(app, true);
                found = tree ? cardAnswersNode(*tree, wanted) : std::nullopt;
                return found.has_value() && found->width > 0;
            },
            60s);
        return found;
    }

    void clickAt(const testing::AccessibleNode& node, int button) const {
        desktop.run("xdotool mousemove " + std::to_string(node.x + node.width / 2) + " " +
                    std::to_string(node.y + node.height / 2) + " click " + std::to_string(button));
    }

    unsigned long activeWindow() const { return cardAnswersWindowId(desktop.run("xdotool getactivewindow")); }

    /// The stored names, read from the settings file as a person would read it.
    JSONValue storedNames() const {
        const auto shown =
            desktop.run("python3 -m json.tool '" + FileSettingsBackend::standardPath().string() + "'");
        if (!shown)
            return {};
        const auto settings = parseJSON(*shown);
        if (!settings || !settings->is_object() || !settings->contains("sessionDisplayNames"))
            return {};
        const JSONValue& names = (*settings)["sessionDisplayNames"];
        if (names.is_string())
            return parseJSON(names.get<std::string>()).value_or(JSONValue{});
        return names;
    }
    std::string storedName(const std::string& key) const {
        const JSONValue names = storedNames();
        if (!names.is_object() || !names.contains(key) || !names[key].contains("name"))
            return {};
        return names[key]["name"].get<std::string>();
    }

    /// Opens the list with the pointer and the card's menu with a right click, and picks "Rename Session…".
    void openRename(const std::string& title) {
        int x = 0, y = 0, width = 0, height = 0;
        openCardMenu(title, &x, &y, &width, &height);
        if (::testing::Test::HasFatalFailure())
            return;
        shot("card-menu");
        desktop.run("xdotool mousemove " + std::to_string(x + width / 2) + " " + std::to_string(y + 14) +
                    " click 1");
        // The field is there and the panel holds the keyboard for it.
        const bool fieldTookKeys = (testing::waitForLooking(
            [&] {
                const auto tree = accessibility.tree(app);
                return tree &&
                       cardAnswersNode(*tree,
                                       [](const auto& node) { return node.name == "Rename session"; }) &&
                       activeWindow() == cardAnswersWindowId(testing::panelWindow(desktop, app));
            },
            60s));
        if (!fieldTookKeys)
            shot("card-rename-field-without-keys");
        ASSERT_TRUE(fieldTookKeys) << "the rename field never took the keyboard";
    }

    /// Opens the list with the pointer and the card's menu with a right click; the menu window's place.
    void openCardMenu(const std::string& title, int* menuX = nullptr, int* menuY = nullptr,
                      int* menuWidth = nullptr, int* menuHeight = nullptr) {
        const auto shownWindows = [&] {
            const auto listed = desktop.run("xdotool search --onlyvisible --pid " + std::to_string(app));
            std::set<std::string> windows;
            std::istringstream lines(listed.value_or(""));
            for (std::string line; std::getline(lines, line);)
                windows.insert(line);
            return windows;
        };
        // The menu is a window of its own. Its first entry, "Rename Session…", is picked with the pointer:
        // keys sent before the menu holds the keyboard would go elsewhere. On a loaded machine the list can
        // fold away between finding the card and the right click, which then lands on nothing: while no menu
        // has come, the list is opened and the card found again before the next click.
        std::string menu;
        for (int attempt = 0; attempt < 4 && menu.empty(); ++attempt) {
            // The card is clicked only once the opening panel has set it down.
            CardAnswersRest rest;
            const auto card = nodeWhen(
                [&](const auto& node) {
                    return node.role == "push button" && node.name == title && rest.held({node});
                },
                [this] { pointAtBand(); });
            ASSERT_TRUE(card) << "no card " << title;
            const auto before = shownWindows();
            clickAt(*card, 3);
            (void)testing::waitForLooking(
                [&] {
                    for (const auto& window : shownWindows())
                        if (!before.contains(window))
                            menu = window;
                    return !menu.empty();
                },
                15s);
        }
        ASSERT_FALSE(menu.empty()) << "no menu";
        std::optional<std::string> geometry;
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                geometry = desktop.run("xdotool getwindowgeometry --shell " + menu);
                return geometry &&
                       std::sscanf(geometry->c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y,
                                   &width, &height) == 4 &&
                       height > 0;
            },
            60s));
        const std::array<std::pair<int*, int>, 4> place{
            {{menuX, x}, {menuY, y}, {menuWidth, width}, {menuHeight, height}}};
        for (const auto& [out, value] : place)
            if (out != nullptr)
                *out = value;
    }

    /// The stored creature rules, read from the settings file as a person would read it.
    JSONValue storedCreatureRules() const {
        const auto shown =
            desktop.run("python3 -m json.tool '" + FileSettingsBackend::standardPath().string() + "'");
        if (!shown)
            return {};
        const JSONValue settings = parseJSON(*shown).value_or(JSONValue{});
        const JSONValue* rules = jsonMember(settings, "creatureRules");
        if (rules == nullptr || !rules->is_string())
            return {};
        return parseJSON(rules->get_ref<const std::string&>()).value_or(JSONValue{});
    }

    /// Opens the card's menu and, by the keyboard the open menu holds, its mascot submenu (the last item)
    /// and the session's rung (the submenu's first), whose first species is then current.
    void openMascotRung(const std::string& title) {
        openCardMenu(title);
        if (::testing::Test::HasFatalFailure())
            return;
        desktop.run("xdotool key --delay 300 Up Right Right");
    }

    /// Stops the application once the sessions file holds the card `id`, and starts it again.
    void restartOnceSaved(const std::string& id) {
        // Under this test's home: the process keeps the folder of the first home that asked for it.
        const fs::path file = testing::testHome() / ".vidav" / SessionPersistence::filePath().filename();
        ASSERT_TRUE(testing::waitForLooking(
            [&] { return fs::exists(file) && testing::readFile(file).find(id) != std::string::npos; }, 60s));
        desktop.stopClient(app);
        startApp();
        ASSERT_GT(app, 0);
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
    // Each card is a button named by its title.
    const auto titles = namesWhen("push button", [&](const auto& names) {
        pointAtBand();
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

    // The head ask's key is clicked where it rests, once it alone shows in full green: while the list still
    // makes room for the second ask, a shot can find a key where it will not be when the click lands, or
    // the second key not yet dimmed.
    CardAnswersRest rest;
    std::optional<testing::AccessibleNode> allow;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            const auto tree = accessibility.tree(app, true);
            if (!tree)
                return false;
            std::vector<testing::AccessibleNode> allowKeys;
            cardAnswersNodes(
                *tree,
                [](const auto& node) { return node.role == "push button" && node.name == "ALLOW ONCE"; },
                allowKeys);
            if (allowKeys.size() != 2 || !rest.held(allowKeys))
                return false;
            const QImage screen = shot("card-answers-two-asks");
            std::vector<testing::AccessibleNode> inFull;
            std::ranges::copy_if(allowKeys, std::back_inserter(inFull),
                                 [&](const auto& key) { return cardAnswersShowsFullGreen(screen, key); });
            if (inFull.size() != 1)
                return false;
            allow = inFull.front();
            return true;
        },
        60s))
        << "the head ask's ALLOW ONCE never came to rest alone in full green";
    clickAt(*allow, 1);
    ASSERT_TRUE(testing::waitForLooking([&] { return bridge1.exited(); }, 60s))
        << "ALLOW ONCE never reached the first bridge";
    EXPECT_NE(bridge1.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge1.standardOutput();
    // The answered block leaves the list shorter: should the panel have closed from under the pointer, the
    // pointer opens it again.
    const auto after = namesWhen("label", [this](const auto& names) {
        pointAtBand();
        return std::ranges::find(names, "Approval 1/1: Bash") != names.end();
    });
    EXPECT_THAT(after, ::testing::Contains("Approval 1/1: Bash"));
    EXPECT_FALSE(bridge2.exited());
    shot("card-answers-second-moved-up");
    desktop.stopClient(app);
}

TEST_F(SessionCardEndToEnd, ANameTypedInThePopoverIsStoredSurvivesARestartAndTheKeyboardGoesBack) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    // The window the user types in before and after: it holds the keyboard.
    desktop.startClient({"xterm", "-title", "editor", "-geometry", "60x10+40+500"});
    unsigned long editor = 0;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            editor = cardAnswersWindowId(desktop.run("xdotool search --name '^editor$' | head -n 1"));
            return editor != 0 && activeWindow() == editor;
        },
        60s))
        << "the editor never held the keyboard";
    const std::string id = "c3333333-3fd4-4ce7-a3e6-034553ca1efe";
    bridgeAs("01-SessionStart.json", id);
    bridgeAs("02-UserPromptSubmit.json", id);
    const std::string key = "claude|/home/dev/project";

    // Return stores the title as edited: the field held the title, with the caret at its end after End.
    openRename("project");
    shot("card-rename-popover");
    desktop.run("xdotool key End");
    desktop.run("xdotool type --delay 30 ' flow'");
    desktop.run("xdotool key Return");
    EXPECT_TRUE(testing::waitForLooking([&] { return storedName(key) == "project flow"; }, 60s))
        << testing::readFile(FileSettingsBackend::standardPath());
    EXPECT_TRUE(testing::waitForLooking([&] { return activeWindow() == editor; }, 60s))
        << "the keyboard stayed with the panel after Return";
    // The card shows its new name (in the list the pointer opens again, should it have closed).
    ASSERT_TRUE(
        nodeWhen([](const auto& node) { return node.role == "push button" && node.name == "project flow"; },
                 [this] { pointAtBand(); }))
        << "the card did not take its new name";

    // Escape stores nothing, and the keyboard goes back again.
    openRename("project flow");
    desktop.run("xdotool key ctrl+a");
    desktop.run("xdotool type --delay 30 'Scratch'");
    desktop.run("xdotool key Escape");
    EXPECT_TRUE(testing::waitForLooking([&] { return activeWindow() == editor; }, 60s))
        << "the keyboard stayed with the panel after Escape";
    EXPECT_EQ(storedName(key), "project flow");

    // A click on the editor is a click outside: nothing is stored and the editor keeps the keyboard.
    openRename("project flow");
    desktop.run("xdotool type --delay 30 'Other'");
    desktop.run("xdotool mousemove 120 560 click 1");
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            const auto tree = accessibility.tree(app);
            return tree &&
                   !cardAnswersNode(*tree, [](const auto& node) { return node.name == "Rename session"; });
        },
        60s))
        << "the popover stayed open after a click on another window";
    EXPECT_EQ(activeWindow(), editor);
    EXPECT_EQ(storedName(key), "project flow");

    // The card is in the sessions file; after a restart it comes back under its name.
    restartOnceSaved(id);
    ASSERT_FALSE(HasFatalFailure());
    const auto named =
        nodeWhen([](const auto& node) { return node.role == "push button" && node.name == "project flow"; },
                 [this] { pointAtBand(); });
    EXPECT_TRUE(named) << "the card came back without its name";
    shot("card-rename-after-restart");
    desktop.stopClient(app);
}

TEST_F(SessionCardEndToEnd, AMascotPickedInTheCardMenuIsStoredAndStillChosenAfterARestart) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    const std::string id = "c4444444-3fd4-4ce7-a3e6-034553ca1efe";
    bridgeAs("01-SessionStart.json", id);
    bridgeAs("02-UserPromptSubmit.json", id);

    // The rung lists the species, then Vodav last: Up wraps to it.
    openMascotRung("project");
    desktop.run("xdotool key --delay 300 Up");
    shot("card-mascot-rung");
    desktop.run("xdotool key Return");
    const auto chosen = [&] {
        const JSONValue rules = storedCreatureRules();
        return rules.is_array() && rules.size() == 1 && rules[0].value("scope", "") == "session" &&
               rules[0].value("target", "") == id && rules[0].value("pool", "") == "rodar-classic";
    };
    EXPECT_TRUE(testing::waitForLooking(chosen, 60s))
        << testing::readFile(FileSettingsBackend::standardPath());

    // The card comes back from the sessions file before the rules are aged, so its rule stays, and its
    // rung shows the choice.
    restartOnceSaved(id);
    ASSERT_FALSE(HasFatalFailure());
    openMascotRung("project");
    shot("card-mascot-after-restart");
    EXPECT_TRUE(chosen()) << testing::readFile(FileSettingsBackend::standardPath());
    desktop.run("xdotool key --delay 100 Escape Escape Escape");
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
