// The chip row of the built application on a private X desktop, over sessions bridged by the real
// `vidav-bridge`, clicked with the real pointer and read from the accessibility tree as a screen reader reads
// it: each bucket chip writes its hide setting to settings.json and the list hides or shows those cards, the
// Priority chip narrows the list to the marked card, the archived button opens the archived list; chips speak
// their label, their count and whether they are on. The row's density step shows in the gaps between its
// chips: roomy on a wide panel, tight on a narrow screen's and tighter in German. Each state is kept as a
// PNG.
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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Node = testing::AccessibleNode;

class ChipRowEndToEnd : public testing::RealAppDesktop {
protected:
    explicit ChipRowEndToEnd(int width = screenWidth, const std::string& language = "en")
        : RealAppDesktop(width) {
        settingsJson =
            R"({"smartSuppress": false, "maxVisibleSessions": 10, "appLanguage": ")" + language + R"("})";
    }

    void bridgeAs(const std::string& file, const std::string& sessionId, const std::string& cwd) const {
        testing::BridgeChild child({"--source", "claude"}, testing::bashTurnPayload(file, sessionId, cwd));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }

    /// A working session in `alpha` and one in `beta` that waits for its first prompt.
    void sessions() const {
        bridgeAs("01-SessionStart.json", alphaId, "/home/dev/alpha");
        bridgeAs("02-UserPromptSubmit.json", alphaId, "/home/dev/alpha");
        bridgeAs("01-SessionStart.json", betaId, "/home/dev/beta");
    }

    std::optional<Node> node(const std::function<bool(const Node&)>& keep) const { return showingNode(keep); }

    std::optional<Node> button(const std::string& name) const {
        return node([&](const Node& at) { return at.role == "push button" && at.name == name; });
    }

    /// Waits for the button, holding the panel open with the pointer at its top meanwhile unless `hold` is
    /// off.
    std::optional<Node> waitButton(const std::string& name, bool hold = true) {
        std::optional<Node> found;
        testing::waitForLooking(
            [&] {
                found = button(name);
                if (!found && hold)
                    pointAtBand();
                return found.has_value();
            },
            60s);
        return found;
    }

    /// The card's own control `name`, which shows while the pointer is over the card.
    std::optional<Node> controlOf(const Node& card, const std::string& name) {
        std::optional<Node> found;
        testing::waitForLooking(
            [&] {
                found = node([&](const Node& at) {
                    return at.role == "push button" && at.name == name && at.y >= card.y &&
                           at.y < card.y + card.height;
                });
                return found.has_value();
            },
            30s);
        return found;
    }

    bool gone(const std::string& name) {
        return testing::waitForLooking([&] { return !button(name); }, 60s);
    }

    void click(const Node& at) const {
        desktop.run("xdotool mousemove " + std::to_string(at.x + at.width / 2) + " " +
                    std::to_string(at.y + at.height / 2) + " click 1");
    }

    /// Clicks the chip and waits until settings.json holds `key` as `value`.
    bool clickWrites(const std::string& chip, const std::string& key, bool value) {
        const auto at = button(chip);
        if (!at)
            return false;
        click(*at);
        const std::string wanted = "\"" + key + "\": " + (value ? "true" : "false");
        return testing::waitForLooking([&] { return storedSettings().find(wanted) != std::string::npos; },
                                       30s);
    }

    std::string storedSettings() const {
        return desktop.run("python3 -m json.tool '" + FileSettingsBackend::standardPath().string() + "'")
            .value_or("");
    }

    /// The room between the first two bucket chips, in screen pixels: the row's item spacing.
    /// The gap between the working and the pending chip once it is within a pixel of `step`, else the last
    /// one seen. The row is laid out again as its chips come: a look right after the last one shows may
    /// find them still moving, so the look is repeated until the step has come.
    std::optional<int> settledGap(int step) const {
        std::optional<int> gap;
        (void)testing::waitForLooking(
            [&] {
                gap = chipGap(working, pending);
                return gap && std::abs(*gap - step) <= 1;
            },
            std::chrono::seconds(30));
        return gap;
    }
    /// The gap between the chips `first` and `second` once both show and it is the same in two looks in a
    /// row, else the last one seen; the pointer holds the panel open meanwhile. The row is laid out again as
    /// its chips come, and the list first seen may be the one the launch opens for a moment, which closes
    /// when that peek ends: a single look may find a chip moving or the row gone.
    std::optional<int> restingGap(const std::string& first, const std::string& second) {
        std::optional<int> gap;
        std::optional<int> last;
        (void)testing::waitForLooking(
            [&] {
                gap = chipGap(first, second);
                if (!gap)
                    pointAtBand();
                const bool rests = gap && gap == last;
                last = gap;
                return rests;
            },
            std::chrono::seconds(30));
        return gap;
    }
    std::optional<int> chipGap(const std::string& first, const std::string& second) const {
        const auto left = button(first);
        const auto right = button(second);
        if (!left || !right)
            return std::nullopt;
        return right->x - (left->x + left->width);
    }

    /// Keeps the panel's top with the row in it as screenshots/<name>.png.
    void shotRow(const std::string& name) const { shot(name); }

    const std::string alphaId = "a1111111-0000-4000-8000-000000000001";
    const std::string betaId = "b2222222-0000-4000-8000-000000000002";
    const std::string working = "Working. The agent is working";
    const std::string pending = "Pending. The agent finished its turn and is waiting for your message";
};

TEST_F(ChipRowEndToEnd, EachChipWritesItsSettingAndTheListFollowsAsAScreenReaderHearsIt) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    sessions();
    // The chips are read from the list the pointer holds open, not from the launch's peek at it, which closes
    // by itself between two reads.
    ASSERT_TRUE(testing::waitForLooking([] { return testing::launchPeeksOver() > 0; }, 60s))
        << testing::readFile(Logger::standardFilePath());

    auto chip = waitButton(working);
    ASSERT_TRUE(chip) << "no chip row in the open list";
    ASSERT_TRUE(waitButton("beta"));
    EXPECT_EQ(accessibility.description(*chip), "1") << "the count is the chip's value";
    EXPECT_TRUE(chip->selected);
    EXPECT_TRUE(button("Needs you 0"));
    // The row may still be choosing its step when the first chips are read: wait for the last one too.
    const auto priority = waitButton("Priority");
    ASSERT_TRUE(priority);
    EXPECT_EQ(accessibility.description(*priority), "0");
    EXPECT_FALSE(priority->selected);
    EXPECT_FALSE(button("Archived sessions")) << "nothing archived, no archived button";
    const auto gap = settledGap(5);
    ASSERT_TRUE(gap);
    EXPECT_NEAR(*gap, 5, 1) << "a wide panel draws the roomiest step";
    shotRow("chiprow-wide");

    // Working hides the working card and shows it again.
    ASSERT_TRUE(clickWrites(working, "panelHideWorking", true));
    ASSERT_TRUE(gone("alpha"));
    chip = waitButton(working, false);
    ASSERT_TRUE(chip);
    EXPECT_FALSE(chip->selected);
    EXPECT_EQ(accessibility.description(*chip), "1") << "a hidden bucket still counts";
    shotRow("chiprow-working-hidden");
    ASSERT_TRUE(clickWrites(working, "panelHideWorking", false));
    ASSERT_TRUE(waitButton("alpha", false));

    // Pending hides the waiting card; Backlog and Done write theirs.
    ASSERT_TRUE(clickWrites(pending, "panelHidePending", true));
    ASSERT_TRUE(gone("beta"));
    ASSERT_TRUE(clickWrites(pending, "panelHidePending", false));
    ASSERT_TRUE(waitButton("beta", false));
    ASSERT_TRUE(
        clickWrites("Backlog. Sessions to return to later. Pending sessions move here after 12 hours by "
                    "default",
                    "panelHideIdle", true));
    ASSERT_TRUE(clickWrites("Done", "panelHideDone", true));

    // Marking beta as priority lights the Priority chip; focusing on it leaves beta alone in the list.
    const auto beta = waitButton("beta", false);
    ASSERT_TRUE(beta);
    desktop.run("xdotool mousemove " + std::to_string(beta->x + beta->width / 2) + " " +
                std::to_string(beta->y + beta->height / 2));
    const auto mark = controlOf(*beta, "Mark as priority");
    ASSERT_TRUE(mark) << "no priority button on the hovered card";
    click(*mark);
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            const auto at = button("Priority");
            return at && accessibility.description(*at) == "1";
        },
        30s));
    ASSERT_TRUE(clickWrites("Priority", "panelPriorityFocus", true));
    ASSERT_TRUE(gone("alpha")) << "focus left a card without the mark";
    EXPECT_TRUE(button("beta"));
    ASSERT_TRUE(testing::waitForLooking(
        [&] {
            const auto at = button("Priority");
            return at && at->selected;
        },
        30s));
    shotRow("chiprow-priority-focus");
    ASSERT_TRUE(clickWrites("Priority", "panelPriorityFocus", false));
    ASSERT_TRUE(waitButton("alpha", false));

    // Archiving alpha brings the archived button; it opens the archived list and a second click keeps it
    // open.
    const auto alpha = button("alpha");
    ASSERT_TRUE(alpha);
    desktop.run("xdotool mousemove " + std::to_string(alpha->x + alpha->width / 2) + " " +
                std::to_string(alpha->y + alpha->height / 2));
    const auto archive = controlOf(*alpha, "Archive session");
    ASSERT_TRUE(archive);
    click(*archive);
    const auto door = waitButton("Archived sessions", false);
    ASSERT_TRUE(door) << "no archived button after the archive";
    EXPECT_EQ(accessibility.description(*door), "1");
    EXPECT_FALSE(door->selected);
    click(*door);
    const auto heading = [&] {
        return node([](const Node& at) { return at.role == "heading" && at.name == "ARCHIVED"; });
    };
    ASSERT_TRUE(testing::waitForLooking([&] { return heading().has_value(); }, 30s))
        << "the door did not open";
    const auto title = heading();
    EXPECT_GT(title->y, door->y) << "the popover hangs under its button";
    shotRow("chiprow-archived-door");
    click(*door);
    EXPECT_FALSE(testing::waitForLooking([&] { return !heading(); }, 2s))
        << "the button never closes the door";
}

class NarrowChipRowEndToEnd : public ChipRowEndToEnd {
protected:
    NarrowChipRowEndToEnd() : ChipRowEndToEnd(500) {}
};

TEST_F(NarrowChipRowEndToEnd, ANarrowPanelDrawsTheTightestStep) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    sessions();
    ASSERT_TRUE(waitButton(working));
    ASSERT_TRUE(waitButton("beta"));
    const auto gap = settledGap(2);
    ASSERT_TRUE(gap);
    EXPECT_NEAR(*gap, 2, 1);
    shotRow("chiprow-narrow");
}

class GermanChipRowEndToEnd : public ChipRowEndToEnd {
protected:
    GermanChipRowEndToEnd() : ChipRowEndToEnd(screenWidth, "de") {}
};

TEST_F(GermanChipRowEndToEnd, GermanLabelsMoveTheWidePanelsRowToATighterStep) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    sessions();
    const std::string active = "Aktiv. Der Agent arbeitet";
    const std::string waiting = "Ausstehend. Der Agent hat seinen Zug beendet und wartet auf deine Nachricht";
    ASSERT_TRUE(waitButton(active));
    ASSERT_TRUE(waitButton("beta"));
    EXPECT_TRUE(waitButton("Braucht dich 0")) << "spoken as written, shown in capitals";
    const auto gap = restingGap(active, waiting);
    ASSERT_TRUE(gap);
    EXPECT_LE(*gap, 4) << "the English row draws the roomiest step (5) at this width";
    shotRow("chiprow-german");
}

} // namespace
} // namespace vidav
