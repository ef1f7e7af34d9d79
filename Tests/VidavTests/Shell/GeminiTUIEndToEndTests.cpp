// Gemini CLI as most users run it, beside the built application on a private X desktop: the application
// writes its hooks into ~/.gemini/settings.json at launch (the folder exists), and the real Gemini CLI 0.72.0
// from npm runs its terminal UI in a pane of a private tmux shown by an xterm, offline against the loopback
// generateContent stand-in whose shell call makes a file. Its approval card is answered with a click on the
// panel's keys: DENY reaches Gemini with its reason and the file is not made; ALLOW ONCE lets the call go on
// to Gemini's own question in its terminal, answered there. After each turn Gemini is back at its prompt and
// its card no longer says it works. Each step is saved as a PNG.
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AccessibleNode;
using testing::readFile;

const std::string pane = "work:0.0";

/// The labels of the showing cards of the work folder under `node`, each card's joined by "/".
void workCardLabels(const AccessibleNode& node, std::vector<std::string>& found) {
    if (!node.showing)
        return;
    if (node.role == "push button" && node.name == "work") {
        std::string labels;
        for (const AccessibleNode& child : node.children)
            if (child.showing && child.role == "label")
                labels += child.name + "/";
        found.push_back(labels);
        return;
    }
    for (const AccessibleNode& child : node.children)
        workCardLabels(child, found);
}

class GeminiTUIEndToEnd : public testing::RealAppDesktop {
protected:
    void SetUp() override {
        std::string failure;
        const auto peer = testing::npmPeer("gemini-cli-0.72.0", "@google/gemini-cli@0.72.0",
                                           "node_modules/.bin/gemini", failure);
        if (!peer)
            GTEST_SKIP() << "the real Gemini CLI cannot run here: " << failure;
        gemini = *peer / "node_modules/.bin/gemini";
        fs::create_directories(work());
        // The user's ~/.gemini after a first run: signed in with an API key, no update check, the folder
        // trusted.
        const fs::path geminiHome = testing::testHome() / ".gemini";
        fs::create_directories(geminiHome);
        testing::writeFile(geminiHome / "settings.json",
                           R"({"general":{"enableAutoUpdate":false},)"
                           R"("security":{"auth":{"selectedType":"gemini-api-key"}},)"
                           R"("privacy":{"usageStatisticsEnabled":false}})");
        testing::writeFile(geminiHome / "trustedFolders.json",
                           JSONValue{{work().string(), "TRUST_FOLDER"}}.dump());
        port = testing::freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = std::make_unique<testing::PeerProcess>(
            std::vector<std::string>{
                "/usr/bin/python3", (fs::path(testing::paths::ownFixtures) / "peers/mock_gemini.py").string(),
                std::to_string(port)},
            std::vector<std::string>{"MOCK_COMMAND=touch " + marker().string()},
            scratch.path() / "model.log");
        ASSERT_TRUE(testing::awaitConnections(port)) << readFile(scratch.path() / "model.log");
        // The built application has no bridge beside it; the one an earlier install left is used.
        fs::create_directories(fs::path(ConfigInstaller::bridgePath()).parent_path());
        fs::create_symlink(testing::paths::bridge, ConfigInstaller::bridgePath());

        RealAppDesktop::SetUp();
        if (HasFatalFailure())
            return;
        // At launch the application writes its hooks into Gemini's settings, keeping the user's own keys.
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                const std::string settings = readFile(geminiHome / "settings.json");
                return fs::exists(SocketPath::path()) && settings.find("AfterAgent") != std::string::npos &&
                       settings.find("gemini-api-key") != std::string::npos;
            },
            60s))
            << readFile(geminiHome / "settings.json") << readFile(Logger::standardFilePath());
        // Gemini's whole window for its pane: half of the xterm's 24 rows would not show its answers.
        ASSERT_TRUE(tmux.run({"kill-pane", "-t", "work:0.1"}));
        // The pane stays when Gemini quits, for the next one.
        ASSERT_TRUE(tmux.run({"set-option", "-w", "-t", "work:0", "remain-on-exit", "on"}));
        ASSERT_TRUE(showInXterm(tmux, "gemini-pane")) << "the xterm never attached";
    }

    fs::path work() const { return scratch.path() / "work"; }
    fs::path marker() const { return work() / "made-by-agent"; }
    std::string screen() const { return tmux.run({"capture-pane", "-p", "-t", pane}).value_or(""); }
    bool screenShows(const std::string& text, std::chrono::milliseconds limit = 90s) const {
        return testing::waitForLooking([&] { return screen().find(text) != std::string::npos; }, limit);
    }
    /// Everything Gemini recorded of its conversations so far.
    std::string transcripts() const {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(testing::testHome() / ".gemini/tmp", error))
            if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
                text += readFile(entry.path());
        return text;
    }

    /// How many final answers Gemini has recorded (one record, which it may write again, per answer).
    std::size_t answers() const {
        std::set<std::string> ids;
        std::istringstream lines(transcripts());
        for (std::string line; std::getline(lines, line);)
            if (const auto record = parseJSON(line); record && record->is_object() &&
                                                     record->value("type", "") == "gemini" &&
                                                     record->value("content", "") == "Done: the command ran.")
                ids.insert(record->value("id", ""));
        return ids.size();
    }

    /// Types `prompt` into Gemini and submits it: a Return that comes with the typed keys is taken as part of
    /// a paste and only breaks the line, so it is sent again until Gemini shows that it works.
    bool submit(const std::string& prompt) {
        if (!screenShows("Type your message"))
            return false;
        (void)tmux.run({"send-keys", "-t", pane, "-l", prompt});
        if (!screenShows(prompt, 20s))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            (void)tmux.run({"send-keys", "-t", pane, "Enter"});
            if (screenShows("esc to cancel", 5s))
                return true;
        }
        return false;
    }

    bool showsKey(const std::string& name) const {
        return showingNode([&](const AccessibleNode& node) {
                   return node.role == "push button" && node.name == name;
               })
            .has_value();
    }
    /// Clicks the approval card's key `name` once it rests, the screen kept as screenshots/<shotName>.png.
    void press(const std::string& name, const std::string& shotName) {
        const auto key = accessibility.restingNode(
            app, [&](const AccessibleNode& node) { return node.role == "push button" && node.name == name; });
        ASSERT_TRUE(key) << "no key " << name;
        (void)shot(shotName);
        clickAt(*key);
    }
    void pointAway() const {
        desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " +
                    std::to_string(screenHeight - 10));
    }
    /// The labels of the work folder's cards in the open list.
    std::vector<std::string> workCards() {
        pointAtBand();
        std::vector<std::string> found;
        if (const auto tree = accessibility.tree(app))
            workCardLabels(*tree, found);
        return found;
    }
    static std::string joined(const std::vector<std::string>& cards) {
        std::string text;
        for (const std::string& card : cards)
            text += "[" + card + "] ";
        return text;
    }
    /// One card of the work folder, at rest: it says "Pending" and not "Working".
    bool oneCardAtRest() {
        const auto cards = workCards();
        return cards.size() == 1 && cards.front().find("Pending/") != std::string::npos &&
               cards.front().find("Working/") == std::string::npos;
    }

    testing::TemporaryDirectory scratch{"vidav-gemini-e2e"};
    testing::PrivateTmux tmux;
    fs::path gemini;
    int port = 0;
    std::unique_ptr<testing::PeerProcess> model;
};

TEST_F(GeminiTUIEndToEnd, ThePanelsDenyAndAllowReachGeminiAndItsCardRestsAfterEachTurn) {
    // A terminal UI that finds CI in its environment runs as a pipe and reads its prompt from standard input.
    const std::string command =
        "env -u CI -u CONTINUOUS_INTEGRATION 'GOOGLE_GEMINI_BASE_URL=http://127.0.0.1:" +
        std::to_string(port) + "' GEMINI_API_KEY=offline '" + gemini.string() + "'";
    ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, "-c", work().string(), command}));

    // Denied on the panel: Gemini gets the reason, and the file is not made.
    ASSERT_TRUE(submit("first, denied")) << screen();
    ASSERT_TRUE(testing::waitForLooking([&] { return showsKey("DENY"); }, 90s)) << screen();
    press("DENY", "gemini-tui-deny");
    ASSERT_TRUE(testing::waitForLooking([&] { return answers() == 1; }, 90s)) << screen() << transcripts();
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            return transcripts().find("Tool execution blocked: Denied in Quillmere.") != std::string::npos;
        },
        30s))
        << transcripts();
    EXPECT_FALSE(fs::exists(marker()));
    pointAway();
    EXPECT_TRUE(testing::waitForLooking([&] { return oneCardAtRest(); }, 60s)) << joined(workCards());
    (void)shot("gemini-tui-rest-after-deny");
    pointAway();

    // Gemini quits: its session ends and so does its card.
    (void)tmux.run({"send-keys", "-t", pane, "-l", "/quit"});
    ASSERT_TRUE(screenShows("/quit", 20s)) << screen();
    (void)tmux.run({"send-keys", "-t", pane, "Enter"});
    EXPECT_TRUE(testing::waitForLooking([&] { return workCards().empty(); }, 60s)) << joined(workCards());
    pointAway();

    // A new Gemini, its call allowed once on the panel: Gemini's own question follows in its terminal,
    // answered there.
    ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, "-c", work().string(), command}));
    ASSERT_TRUE(submit("second, allowed")) << screen();
    ASSERT_TRUE(testing::waitForLooking([&] { return showsKey("ALLOW ONCE"); }, 90s)) << screen();
    press("ALLOW ONCE", "gemini-tui-allow-once");
    ASSERT_TRUE(screenShows("Allow execution of")) << screen();
    EXPECT_FALSE(fs::exists(marker()));
    (void)shot("gemini-tui-own-question");
    (void)tmux.run({"send-keys", "-t", pane, "Enter"});
    EXPECT_TRUE(testing::waitForLooking([&] { return answers() == 2; }, 90s)) << screen() << transcripts();
    EXPECT_TRUE(fs::exists(marker())) << screen();
    pointAway();
    EXPECT_TRUE(testing::waitForLooking([&] { return oneCardAtRest(); }, 60s)) << joined(workCards());
    (void)shot("gemini-tui-rest-after-allow");
    EXPECT_TRUE(screenShows("Type your message")) << "Gemini still runs, at its prompt: " << screen();
}

} // namespace
} // namespace vidav
