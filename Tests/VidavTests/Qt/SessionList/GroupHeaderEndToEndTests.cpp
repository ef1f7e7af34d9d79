// Group headers, folded strips, the collapse row and the expand link in the built application on a private X
// desktop, with sessions in two folders bridged by the real `vidav-bridge`, driven by the pointer and read
// from the accessibility tree as a screen reader reads it: a finished turn's completion card opens the whole
// list when the pointer rests on its link; the withheld card's collapse row shows it; hovering a header
// shows its archive and pin buttons, a pinned group keeps its pin; a click folds the group into a strip that
// speaks its counts and offers its actions, and the fold outlives a restart; the header's right-click menu
// archives the group. Each state is kept as a PNG.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class GroupHeaderEndToEnd : public testing::RealAppDesktop {
protected:
    // Room for every group at once; a finished card that waits to be looked at is withheld.
    GroupHeaderEndToEnd() {
        settingsJson = R"({"smartSuppress": false, "maxVisibleSessions": 10, "panelHidePending": true})";
    }

    void bridgeAs(const std::string& file, const std::string& sessionId, const std::string& cwd) const {
        testing::BridgeChild child({"--source", "claude"}, testing::bashTurnPayload(file, sessionId, cwd));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }

    void working(const std::string& sessionId, const std::string& cwd) const {
        bridgeAs("01-SessionStart.json", sessionId, cwd);
        bridgeAs("02-UserPromptSubmit.json", sessionId, cwd);
    }

    /// The first showing node `keep` takes, with its place on the screen.
    std::optional<testing::AccessibleNode>
    node(const std::function<bool(const testing::AccessibleNode&)>& keep) const {
        return showingNode(keep);
    }

    std::optional<testing::AccessibleNode> named(const std::string& role, const std::string& name) const {
        return node([&](const testing::AccessibleNode& at) { return at.role == role && at.name == name; });
    }

    /// Waits for the node, keeping the panel open with the pointer at its top meanwhile unless `hold` is off.
    std::optional<testing::AccessibleNode> waitNamed(const std::string& role, const std::string& name,
                                                     bool hold = true) {
        std::optional<testing::AccessibleNode> found;
        testing::waitForLooking(
            [&] {
                if (hold && !named("heading", "alpha") && !named("push button", "alpha"))
                    pointAtBand();
                found = named(role, name);
                return found.has_value();
            },
            60s);
        return found;
    }

    bool gone(const std::string& role, const std::string& name) {
        return testing::waitForLooking([&] { return !named(role, name); }, 60s);
    }

    void pointAt(const testing::AccessibleNode& at, const std::string& then = "") const {
        desktop.run("xdotool mousemove " + std::to_string(at.x + at.width / 2) + " " +
                    std::to_string(at.y + at.height / 2) + then);
    }
};

TEST_F(GroupHeaderEndToEnd, HeadersFoldArchiveAndPinAndTheStripSpeaksItsCounts) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    working("a1111111-0000-4000-8000-000000000001", "/home/dev/alpha");
    working("a2222222-0000-4000-8000-000000000002", "/home/dev/alpha");
    working("b1111111-0000-4000-8000-000000000003", "/home/dev/beta");
    // A turn ends in beta: its completion card shows alone, with the link to all four sessions under it.
    const std::string finished = "b2222222-0000-4000-8000-000000000004";
    working(finished, "/home/dev/beta");
    // The card goes after a few seconds unless the pointer comes onto it, and a look at the tree may take
    // longer than that on a loaded machine: the pointer waits where the card will show, in its top bar left
    // of the switches. It gets there from a closed panel: an arrival on an open list would open the list
    // again over the card. The list is opened and left once first, so the launch's own short look at it is
    // over too.
    ASSERT_TRUE(waitNamed("heading", "alpha"));
    desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " +
                std::to_string(screenHeight - 10));
    const int restX = screenWidth / 2 - 220;
    const int restY = 20;
    ASSERT_TRUE(testing::waitForLooking(
        [&] { return !named("heading", "alpha") && desktopShowsAt(restX, restY); }, 60s))
        << "the list stayed open without the pointer";
    desktop.run("xdotool mousemove " + std::to_string(restX) + " " + std::to_string(restY));
    for (const char* file : {"03-PreToolUse.json", "04-PostToolUse.json", "05-Stop.json"})
        bridgeAs(file, finished, "/home/dev/beta");
    const auto link = waitNamed("push button", "4 sessions", false);
    ASSERT_TRUE(link) << "no expand link under the completion card";
    shot("group-expand-link");

    // Resting the pointer on the link opens the whole list; the finished card is withheld from it and its
    // group ends in a collapse row.
    // The card may still be sliding into place when the link is first seen: the pointer goes where the
    // link is at each try, as a person's would follow it, but only once the panel is drawn down to the
    // link's foot (beside its text, which is grey like the desktop). The link's place is known before the
    // panel has grown over it, and a pointer that went there early would leave the panel, which dismisses
    // the completion card and its link with it.
    std::optional<testing::AccessibleNode> collapse;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (const auto now = named("push button", "4 sessions");
                now && !desktopShowsAt(now->x + 12, now->y + now->height - 3))
                pointAt(*now);
            return testing::waitForLooking(
                [&] {
                    collapse = named("push button", "1 pending \u203a");
                    return collapse.has_value();
                },
                5s);
        },
        60s))
        << "the rest on the link did not open the list";
    EXPECT_TRUE(named("heading", "alpha"));
    shot("group-collapse-row");
    // The list may still be settling when the row is first seen, so a click can land where it was: click it
    // where it is now, while it still offers to show the card.
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (const auto now = named("push button", "1 pending \u203a"))
                pointAt(*now, " click 1");
            return testing::waitForLooking(
                [&] { return named("push button", "1 pending \u2304").has_value(); }, 5s);
        },
        60s))
        << "the withheld card did not show";

    // Hovering alpha's header shows its archive and pin buttons; beta's stay hidden.
    auto alpha = waitNamed("heading", "alpha");
    ASSERT_TRUE(alpha);
    pointAt(*alpha);
    ASSERT_TRUE(waitNamed("push button", "Archive group", false)) << "no archive button on hover";
    const auto pin = named("push button", "Pin");
    ASSERT_TRUE(pin);
    shot("group-header-hover");
    // Pinned, the pin stays when the pointer leaves the header for a card.
    pointAt(*pin, " click 1");
    ASSERT_TRUE(waitNamed("push button", "Unpin", false));
    const auto card = named("push button", "beta");
    ASSERT_TRUE(card);
    pointAt(*card);
    ASSERT_TRUE(gone("push button", "Archive group")) << "the archive button outlived the hover";
    EXPECT_TRUE(named("push button", "Unpin")) << "a pinned group's pin hid with the hover";
    EXPECT_TRUE(storedSoon(R"("pinnedWorkspaces": "[\"alpha\"]")")) << storedSettings();

    // A click on the header folds alpha into a strip that speaks its counts and offers its actions.
    alpha = named("heading", "alpha");
    ASSERT_TRUE(alpha);
    desktop.run("xdotool mousemove " + std::to_string(alpha->x + 40) + " " +
                std::to_string(alpha->y + alpha->height / 2) + " click 1");
    auto strip = waitNamed("push button", "alpha", false);
    ASSERT_TRUE(strip) << "the header did not fold";
    EXPECT_EQ(accessibility.description(*strip), "2 working \u203a");
    EXPECT_EQ(accessibility.actions(*strip),
              (std::vector<std::string>{"Press", "Expand", "Archive group", "Unpin"}));
    shot("group-strip");
    EXPECT_TRUE(storedSoon(R"("collapsedPanelGroups": "[\"alpha\"]")")) << storedSettings();

    // The fold outlives a restart of the application.
    restart();
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    for (const char* id : {"a1111111-0000-4000-8000-000000000001", "a2222222-0000-4000-8000-000000000002"})
        bridgeAs("02-UserPromptSubmit.json", id, "/home/dev/alpha");
    bridgeAs("02-UserPromptSubmit.json", "b1111111-0000-4000-8000-000000000003", "/home/dev/beta");
    strip = waitNamed("push button", "alpha");
    ASSERT_TRUE(strip) << "alpha came back unfolded";
    EXPECT_FALSE(named("heading", "alpha"));

    // Its accessibility action unfolds it, in the store too. The strip is looked up afresh for the action:
    // the rows of the sessions that came back one by one may have replaced the one found first. A call that
    // timed out may still have been done: the unfolded header ends the tries.
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            if (named("heading", "alpha"))
                return true;
            strip = waitNamed("push button", "alpha");
            return strip && accessibility.doAction(*strip, "Expand");
        },
        60s))
        << "the strip refused its Expand action";
    ASSERT_TRUE(waitNamed("heading", "alpha"));
    EXPECT_TRUE(storedSoon(R"("collapsedPanelGroups": "[]")")) << storedSettings();

    // A right click on beta's header opens its menu; its first item archives the group.
    const auto beta = waitNamed("heading", "beta");
    ASSERT_TRUE(beta);
    pointAt(*beta, " click 3");
    std::optional<std::string> menus;
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            menus = desktop.run("xdotool search --onlyvisible --classname '^vidav$' | wc -l");
            return menus && std::stoi(*menus) >= 2;
        },
        30s))
        << "no menu window";
    shot("group-header-menu");
    desktop.run("xdotool mousemove " + std::to_string(beta->x + beta->width / 2 + 30) + " " +
                std::to_string(beta->y + beta->height / 2 + 12) + " click 1");
    // The panel may close as it shrinks from under the pointer: it is opened again to read what is left.
    EXPECT_TRUE(waitNamed("heading", "alpha"));
    EXPECT_TRUE(gone("heading", "beta")) << "Archive group left beta's header";
    shot("group-archived");
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
