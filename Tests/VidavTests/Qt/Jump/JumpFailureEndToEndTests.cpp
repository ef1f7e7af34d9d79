// The built application's failed jumps as a person meets them on a private X desktop: a card made through the
// real bridge in a pane of a tmux server that has gone is clicked in the list and on its approval plate; each
// click writes the failure's log line and shows the banner, read from the application's accessibility tree,
// whose sentence takes no click and whose "x" removes it. A card in a live tmux pane shown by an xterm jumps
// there and shows none.
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Support/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

class JumpFailureEndToEnd : public testing::RealAppDesktop {
protected:
    /// The session's turn so far, sent by the real bridge from inside the tmux pane `pane` of `server`.
    void startInPane(const std::string& id, const std::string& cwd, const std::string& server,
                     const std::string& pane) {
        for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"}) {
            testing::BridgeChild child({"--source", "claude"}, testing::bashTurnPayload(file, id, cwd),
                                       {"TMUX=" + server, "TMUX_PANE=" + pane});
            ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
        }
    }

    /// The bridge's held PermissionRequest of the session's Bash call.
    static std::string permissionPayload(const std::string& id, const std::string& cwd) {
        std::string payload = testing::bashTurnPayload("03-PreToolUse.json", id, cwd);
        const std::string from = "\"hook_event_name\":\"PreToolUse\"";
        payload.replace(payload.find(from), from.size(), "\"hook_event_name\":\"PermissionRequest\"");
        return payload;
    }

    /// The showing node `wanted` takes once a quarter of a second of looks find it in one place: a loaded
    /// application may still be moving it. `nudge` runs before each look.
    std::optional<testing::AccessibleNode>
    restingNode(const std::function<bool(const testing::AccessibleNode&)>& wanted,
                const std::function<void()>& nudge = {}) {
        return accessibility.restingNode(app, wanted, nudge);
    }

    /// Whether the live tree shows a node `wanted` takes.
    bool shows(const std::function<bool(const testing::AccessibleNode&)>& wanted) const {
        return showingNode(wanted).has_value();
    }

    /// The banner's "x".
    static bool isDismiss(const testing::AccessibleNode& node) {
        return node.role == "push button" && node.name == "Dismiss";
    }

    /// Checks the banner that shows: its sentence wraps over lines beside the "x", which sits on the first of
    /// them, and no settings button shows. Returns the sentence's node. `nudge` runs before each look (the
    /// list's banner is looked for with the pointer on the band, so the list stays open).
    std::optional<testing::AccessibleNode> checkBanner(const std::string& sentenceStart,
                                                       const std::function<void()>& nudge = {}) {
        const auto sentence = restingNode(
            [&](const auto& node) { return node.role == "label" && node.name.starts_with(sentenceStart); },
            nudge);
        EXPECT_TRUE(sentence) << "no banner sentence starting " << sentenceStart;
        const auto cross = restingNode(isDismiss, nudge);
        EXPECT_TRUE(cross) << "no banner cross";
        if (!sentence || !cross)
            return std::nullopt;
        // Two lines of 10-pixel text at least; the cross beside the sentence, on its first line.
        EXPECT_GE(sentence->height, 24) << sentence->name;
        EXPECT_GE(cross->x, sentence->x + sentence->width);
        EXPECT_LT(cross->y, sentence->y + sentence->height / 2);
        const auto tree = accessibility.tree(app);
        EXPECT_TRUE(tree);
        if (tree) {
            const auto buttons =
                testing::showingNames(*tree, [](const auto& node) { return node.role == "push button"; });
            EXPECT_EQ(std::ranges::count(buttons, "Dismiss"), 1) << ::testing::PrintToString(buttons);
            EXPECT_THAT(buttons, ::testing::Not(::testing::Contains("OPEN SETTINGS")));
        }
        return sentence;
    }

    /// A click on the sentence, then on the "x": the banner goes and the click on the sentence started no
    /// jump (the "x" acts after it, so its own jump would be in the log by then).
    void sentenceIgnoredAndCrossDismisses(const testing::AccessibleNode& sentence, const std::string& id) {
        const std::string outcomeLine = "jump outcome session=" + id + " ";
        const std::size_t outcomes = logCount(outcomeLine);
        clickAt(sentence);
        const auto cross = restingNode(isDismiss);
        ASSERT_TRUE(cross);
        clickAt(*cross);
        EXPECT_TRUE(testing::waitForLooking([&] { return !shows(isDismiss); }, 60s)) << "the banner stayed";
        EXPECT_EQ(logCount(outcomeLine), outcomes) << "a click on the banner's sentence jumped";
    }
};

TEST_F(JumpFailureEndToEnd, ThePaneOfAGoneServerFailsFromTheCardAndThePlateAndALivePaneDoesNot) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));

    // A tmux server the session ran in, gone since.
    std::string goneServer;
    std::string gonePane;
    {
        testing::PrivateTmux tmux;
        goneServer = tmux.tmuxValue();
        gonePane = tmux.shown("#{pane_id}", {"-t", "work:1.1"});
    }
    ASSERT_FALSE(gonePane.empty());
    const std::string gone = "d4444444-3fd4-4ce7-a3e6-034553ca1efe";
    startInPane(gone, "/home/dev/gone-pane", goneServer, gonePane);

    // The card's click: the jump is recorded as failed and the list shows the banner on the card.
    clickCardUntilItJumps("gone-pane", gone);
    const std::string failedLine = "jump outcome session=" + gone + " outcome=failed(";
    ASSERT_TRUE(testing::waitForLooking([&] { return logCount(failedLine) == 1; }, 60s))
        << testing::readFile(Logger::standardFilePath());
    EXPECT_EQ(logCount(failedLine + "multiplexerUnreachable(detail: tmux))"), 1U);
    const auto cardSentence =
        checkBanner("Could not reach the multiplexer (tmux).", [this] { pointAtBand(); });
    ASSERT_TRUE(cardSentence);
    shot("jump-failure-card");
    sentenceIgnoredAndCrossDismisses(*cardSentence, gone);

    // With the panel put away the session asks; a click on its plate jumps and the banner shows there.
    desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " +
                std::to_string(screenHeight - 10));
    ASSERT_TRUE(testing::waitForLooking(
        [&] { return !shows([](const auto& node) { return node.name == "gone-pane"; }); }, 60s))
        << "the list stayed open";
    testing::BridgeChild permission({"--source", "claude"}, permissionPayload(gone, "/home/dev/gone-pane"),
                                    {"TMUX=" + goneServer, "TMUX_PANE=" + gonePane});
    const auto tool =
        restingNode([](const auto& node) { return node.role == "label" && node.name == "Bash"; });
    ASSERT_TRUE(tool) << "the approval plate never showed";
    ASSERT_TRUE(restingNode(
        [](const auto& node) { return node.role == "push button" && node.name == "ALLOW ONCE"; }));
    clickAt(*tool);
    ASSERT_TRUE(testing::waitForLooking([&] { return logCount(failedLine) == 2; }, 60s))
        << testing::readFile(Logger::standardFilePath());
    const auto plateSentence = checkBanner("Could not reach the multiplexer (tmux).");
    ASSERT_TRUE(plateSentence);
    EXPECT_TRUE(shows([](const auto& node) {
        return node.role == "push button" && node.name == "ALLOW ONCE";
    })) << "the plate went away";
    shot("jump-failure-plate");
    sentenceIgnoredAndCrossDismisses(*plateSentence, gone);
    EXPECT_FALSE(permission.exited()) << "a click on the banner answered the ask";
    permission.kill();

    // A live pane shown by an xterm: the jump selects it, and no banner shows.
    testing::PrivateTmux live;
    const std::string livePane = live.shown("#{pane_id}", {"-t", "work:1.1"});
    ASSERT_TRUE(showInXterm(live, "live-pane")) << "the xterm never attached";
    const std::string shown = "e5555555-3fd4-4ce7-a3e6-034553ca1efe";
    startInPane(shown, "/home/dev/live-pane", live.tmuxValue(), livePane);
    ASSERT_NE(live.shown("#{pane_id}", {"-t", "work"}), livePane);
    clickCardUntilItJumps("live-pane", shown);
    ASSERT_TRUE(jumpedToPane(live, shown, livePane)) << testing::readFile(Logger::standardFilePath());
    shot("jump-live-pane");
    EXPECT_EQ(logCount("jump outcome session=" + shown + " outcome=failed("), 0U);
    EXPECT_FALSE(shows(isDismiss)) << "a banner after a jump that landed";
    desktop.stopClient(app);
}

} // namespace
} // namespace vidav
