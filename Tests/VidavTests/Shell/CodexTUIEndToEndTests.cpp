// Codex as a user runs it beside the built application on a private X desktop: the application installs its
// hooks into Codex's home at launch, the user trusts them at Codex's own prompt, and the real interactive
// Codex 0.177.3 from npm runs in the panes of a private tmux server shown by an xterm, its threads in the
// background daemon the first one starts, against the loopback model stand-in whose shell command asks to
// leave the sandbox. The command's approval card is answered with a click on the panel's keys: Allow Once
// runs it, Deny does not, Always Allow writes the rule a new thread then honours unasked, each seen in
// Codex's rollout and files. A click on each card jumps to its own pane (a thread started with -C and one
// beside it in the same folder), read back from tmux, and the card names tmux as a hook run in the pane
// would; when the pane of a daemon thread's terminal Codex closes, its card ends at the next cleanup pass as
// a terminal card does when its terminal goes: its finished work outside a repository stays as a done card.
// Each step is saved as a PNG.
#include "CodexTurn.h"
#include "LoopbackPort.h"
#include "PeerProcess.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Jump/PrivateTmux.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "Vidav/Discovery/CleanupSweepChannel.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::AccessibleNode;
using testing::readFile;

/// How many showing cards of the work folder under `node` say `state` ("Pending", "Done").
std::size_t workCardsSaying(const AccessibleNode& node, const std::string& state) {
    if (!node.showing)
        return 0;
    if (node.role == "push button" && node.name == "work")
        return std::ranges::any_of(node.children,
                                   [&](const AccessibleNode& child) {
                                       return child.showing && child.role == "label" && child.name == state;
                                   })
                   ? 1
                   : 0;
    std::size_t count = 0;
    for (const AccessibleNode& child : node.children)
        count += workCardsSaying(child, state);
    return count;
}

/// How many times `text` stands in `all`.
std::size_t countOf(std::string_view all, std::string_view text) {
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string_view::npos; at = all.find(text)) {
        all.remove_prefix(at + text.size());
        ++count;
    }
    return count;
}

class CodexTUIEndToEnd : public testing::RealAppDesktop {
protected:
    /// The stand-in and Codex's home, then the application as a user starts it, then an xterm on the tmux
    /// session.
    void SetUp() override {
        std::string failure;
        const auto peer =
            testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
        if (!peer)
            GTEST_SKIP() << "the real Codex cannot run here: " << failure;
        codex = *peer / "node_modules/.bin/codex";
        fs::create_directories(work());
        fs::create_directories(codexHome());
        const int port = testing::freeLoopbackPort();
        ASSERT_GT(port, 0);
        model = testing::openAIStandIn(port, {"MOCK_ESCALATED=1", "MOCK_COMMAND=touch " + marker().string()},
                                       scratch.path() / "model.log");
        ASSERT_TRUE(model) << readFile(scratch.path() / "model.log");
        // The user's Codex home, hooks not yet switched on.
        std::string config = testing::standInCodexConfig(port, work());
        const std::string hooksOn = "[features]\nhooks = true\n\n";
        config.erase(config.find(hooksOn), hooksOn.size());
        testing::writeFile(codexHome() / "config.toml", config);
        // The built application has no bridge beside it; the one an earlier install left is used.
        fs::create_directories(fs::path(ConfigInstaller::bridgePath()).parent_path());
        fs::create_symlink(testing::paths::bridge, ConfigInstaller::bridgePath());

        fs::create_directories(testing::paths::screenshots);
        const fs::path settings = FileSettingsBackend::standardPath();
        fs::create_directories(settings.parent_path());
        // Codex switched on, as on the first-run window.
        std::ofstream(settings) << R"({"smartSuppress": false, "cli_enabled_codex": true})";
        ASSERT_TRUE(accessibility.started());
        startApp({"CODEX_HOME=" + codexHome().string()});
        ASSERT_GT(app, 0);
        // At launch the application writes its hooks into Codex's home and switches Codex's hooks on.
        ASSERT_TRUE(testing::waitForLooking(
            [&] {
                return fs::exists(SocketPath::path()) && fs::exists(codexHome() / "hooks.json") &&
                       readFile(codexHome() / "hooks.json").find("PermissionRequest") != std::string::npos &&
                       readFile(codexHome() / "config.toml").find("hooks = true") != std::string::npos;
            },
            60s))
            << readFile(Logger::standardFilePath());

        (void)desktop.startClient({"xterm", "-title", "codex-panes", "-geometry", "100x30+40+300", "-e",
                                   "/usr/bin/tmux", "-S", tmux.socket(), "attach", "-t", "work"});
        ASSERT_TRUE(testing::waitForLooking([&] { return !client().empty(); }, 60s))
            << "the xterm never attached";
    }

    void TearDown() override {
        if (app > 0)
            desktop.stopClient(app);
        // The daemon outlives the panes that started it: it and its helper run from Codex's home.
        const ProcessTableReader table = ProcessTableReader::system();
        for (const std::int32_t pid : table.allPids())
            if (const auto path = table.executablePath(pid); path && path->starts_with(codexHome().string()))
                ::kill(pid, SIGTERM);
    }

    fs::path root() const { return scratch.path(); }
    fs::path work() const { return scratch.path() / "work"; }
    fs::path codexHome() const { return scratch.path() / "codex-home"; }
    fs::path marker() const { return work() / "ran-after-approval"; }

    /// The tty of the xterm's tmux client.
    std::string client() const {
        return trimmed(tmux.run({"list-clients", "-F", "#{client_tty}"}).value_or(""));
    }
    /// The pane the xterm shows, as "window.pane".
    std::string shownPane() const { return tmux.shown("#{window_index}.#{pane_index}", {"-c", client()}); }

    /// Starts Codex in `pane` from the folder `from` with `arguments`, as the user types it there.
    void startCodex(const std::string& pane, const fs::path& from, const std::string& arguments = "") {
        const std::string command = "env CODEX_HOME='" + codexHome().string() + "' MOCK_API_KEY=dummy '" +
                                    codex.string() + "' " + arguments;
        ASSERT_TRUE(tmux.run({"respawn-pane", "-k", "-t", pane, "-c", from.string(), command}));
    }
    std::string screen(const std::string& pane) const {
        return tmux.run({"capture-pane", "-p", "-t", pane}).value_or("");
    }
    bool screenShows(const std::string& pane, const std::string& text,
                     std::chrono::milliseconds limit) const {
        return testing::waitForLooking([&] { return screen(pane).find(text) != std::string::npos; }, limit);
    }

    /// The thread the Codex started last opened, once it holds its writer lock.
    std::optional<std::string> awaitThread() {
        std::optional<std::string> thread;
        (void)testing::waitForLooking(
            [&] {
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(codexHome() / "thread-writer-locks", error))
                    if (const std::string name = entry.path().filename().string();
                        name.ends_with(".lock") && !name.starts_with(".") &&
                        !threads.contains(name.substr(0, name.size() - 5)))
                        thread = name.substr(0, name.size() - 5);
                return thread.has_value();
            },
            40s);
        if (thread)
            threads.insert(*thread);
        return thread;
    }
    /// Where Codex keeps its rollout of `thread`; empty while there is none.
    fs::path rolloutPathOf(const std::string& thread) const {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(codexHome() / "sessions", error))
            if (entry.path().filename().string().find(thread) != std::string::npos)
                return entry.path();
        return {};
    }
    std::string rolloutOf(const std::string& thread) const {
        const fs::path path = rolloutPathOf(thread);
        return path.empty() ? std::string() : readFile(path);
    }
    /// The card of `thread` in the sessions file the running application saves.
    static std::optional<PersistedSession> savedCard(const std::string& thread) {
        if (!fs::exists(SessionPersistence::filePath()))
            return std::nullopt;
        const auto records = SessionPersistence::decodeRecords(readFile(SessionPersistence::filePath()));
        if (!records)
            return std::nullopt;
        const auto found = std::ranges::find_if(*records, [&](const PersistedSession& record) {
            return record.sessionId == thread || record.providerSessionId == thread;
        });
        return found == records->end() ? std::nullopt : std::optional(*found);
    }
    /// How many turns of `thread` Codex has ended, as its rollout tells.
    std::size_t turnsEnded(const std::string& thread) const {
        return countOf(rolloutOf(thread), R"("type":"task_complete")");
    }

    /// Types `prompt` into the Codex of `pane` and submits it once Codex shows it: keys that arrive together
    /// are one paste to Codex, whose Return would only break the line. Submitted again until `landed`.
    bool submit(const std::string& pane, const std::string& prompt, const std::function<bool()>& landed) {
        if (!screenShows(pane, "Ask Codex", 60s))
            return false;
        (void)tmux.run({"send-keys", "-t", pane, "-l", prompt});
        if (!screenShows(pane, prompt, 20s))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            (void)tmux.run({"send-keys", "-t", pane, "Enter"});
            if (testing::waitForLooking(landed, 4s))
                return true;
        }
        return false;
    }

    /// Whether the live tree shows a push button named `name`.
    bool showsKey(const std::string& name) const {
        return showingNode([&](const AccessibleNode& node) {
                   return node.role == "push button" && node.name == name;
               })
            .has_value();
    }
    void clickAt(const AccessibleNode& node) const {
        desktop.run("xdotool mousemove " + std::to_string(node.x + node.width / 2) + " " +
                    std::to_string(node.y + node.height / 2) + " click 1");
    }
    /// Clicks the approval card's key `name` once it rests, the card kept as screenshots/<shotName>.png.
    void press(const std::string& name, const std::string& shotName) {
        const auto key = accessibility.restingNode(
            app, [&](const AccessibleNode& node) { return node.role == "push button" && node.name == name; });
        ASSERT_TRUE(key) << "no key " << name;
        (void)shot(shotName);
        clickAt(*key);
    }
    /// Moves the pointer off the panel, which lets an open list or answered card close.
    void pointAway() const {
        desktop.run("xdotool mousemove " + std::to_string(screenWidth / 2) + " " +
                    std::to_string(screenHeight - 10));
    }

    /// A card of the work folder in the open list.
    static bool isWorkCard(const AccessibleNode& node) {
        return node.role == "push button" && node.name == "work";
    }
    /// How many cards of the work folder the open list shows, in all or saying `state`.
    std::size_t workCards(const std::string& state = "") {
        pointAtBand();
        const auto tree = accessibility.tree(app);
        if (!tree)
            return 0;
        return state.empty() ? testing::showingNames(*tree, isWorkCard).size()
                             : workCardsSaying(*tree, state);
    }
    /// How many lines of the application's log hold both `start` and `thread`.
    static std::size_t logLines(const std::string& start, const std::string& thread) {
        const std::string log = readFile(Logger::standardFilePath());
        std::size_t count = 0;
        for (auto at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
            if (log.substr(at, log.find('\n', at) - at).find(thread) != std::string::npos)
                ++count;
        return count;
    }
    /// How many jumps of `thread` the log tells of whose outcome starts `outcome`.
    static std::size_t jumpsOf(const std::string& thread, const std::string& outcome = "") {
        return logLines("jump outcome session=", thread + " outcome=" + outcome);
    }
    /// Clicks what `target` takes once it rests (after `nudge`), until the jump of `thread` is in the log:
    /// on a loaded machine the panel can fold away between finding it and the click.
    void clickUntilItJumps(const std::function<bool(const AccessibleNode&)>& target,
                           const std::string& thread, const std::function<void()>& nudge = {}) {
        const std::size_t before = jumpsOf(thread);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const auto node = accessibility.restingNode(app, target, nudge);
            ASSERT_TRUE(node) << "nothing to click for the jump of " << thread;
            clickAt(*node);
            if (testing::waitForLooking([&] { return jumpsOf(thread) > before; }, 15s))
                return;
        }
        FAIL() << "no jump of " << thread << ":\n" << readFile(Logger::standardFilePath());
    }

    testing::TemporaryDirectory scratch{"vidav-codex-e2e"};
    testing::PrivateTmux tmux;
    fs::path codex;
    std::unique_ptr<testing::PeerProcess> model;
    std::set<std::string> threads;
};

TEST_F(CodexTUIEndToEnd, ThePanelAnswersCodexsApprovalsJumpsToEachPaneAndEndsAClosedPanesCard) {
    // The first Codex is sent to the work folder from the folder above it, as "codex -C work" typed there.
    // It asks once to trust the hooks that are new to it, and the user trusts them all.
    startCodex("work:1.1", root(), "-C work");
    ASSERT_TRUE(screenShows("work:1.1", "Hooks need review", 60s)) << screen("work:1.1");
    // Codex may show the prompt before it reads keys: the choice is typed again until it shows.
    ASSERT_TRUE(std::ranges::any_of(std::views::iota(0, 5), [&](int) {
        (void)tmux.run({"send-keys", "-t", "work:1.1", "2"});
        return screenShows("work:1.1", "› 2. Trust all", 2s);
    })) << screen("work:1.1");
    ASSERT_TRUE(std::ranges::any_of(std::views::iota(0, 5), [&](int) {
        (void)tmux.run({"send-keys", "-t", "work:1.1", "Enter"});
        return screenShows("work:1.1", "Ask Codex", 4s);
    })) << screen("work:1.1");
    const auto sentThere = awaitThread();
    ASSERT_TRUE(sentThere) << "Codex opened no thread: " << screen("work:1.1");

    struct Turn {
        std::string pane;
        std::string prompt;
        std::string key;
        bool runs;
        std::string shotName;
    };
    const auto ask = [&](const Turn& step, const std::string& thread, std::size_t ended,
                         const std::function<void()>& whileAsked) {
        SCOPED_TRACE(step.prompt);
        fs::remove(marker());
        ASSERT_TRUE(submit(step.pane, step.prompt, [&] { return showsKey(step.key); }))
            << screen(step.pane) << readFile(scratch.path() / "model.log");
        // Codex waits on the ask: the command has not run.
        EXPECT_FALSE(fs::exists(marker()));
        if (whileAsked)
            whileAsked();
        press(step.key, step.shotName);
        ASSERT_TRUE(testing::waitForLooking([&] { return turnsEnded(thread) == ended; }, 60s))
            << screen(step.pane);
        EXPECT_EQ(fs::exists(marker()), step.runs) << screen(step.pane);
        pointAway();
        EXPECT_TRUE(testing::waitForLooking([&] { return !showsKey(step.key); }, 30s)) << "the card stayed";
    };
    ask({"work:1.1", "first, allowed once", "ALLOW ONCE", true, "codex-tui-allow-once"}, *sentThere, 1, {});
    ask({"work:1.1", "second, denied", "DENY", false, "codex-tui-deny"}, *sentThere, 2, {});
    if (HasFatalFailure())
        return;
    // Codex's rollout holds the thread's outcomes in order: run, then refused by the hook's answer.
    const std::string rollout = rolloutOf(*sentThere);
    const std::string ran = "Process exited with code 0";
    const auto refused = rollout.find("PermissionRequest hook denied approval");
    ASSERT_NE(refused, std::string::npos) << rollout;
    EXPECT_LT(rollout.find(ran), refused) << rollout;
    EXPECT_EQ(rollout.find(ran, refused), std::string::npos) << rollout;
    EXPECT_EQ(countOf(rollout, "PermissionRequest hook denied approval"), 1U) << rollout;
    // The application's saved card of the thread: the daemon runs it, and the rollout is its transcript. It
    // names the terminal that shows its thread, as the card of a hook run in that pane does.
    std::optional<PersistedSession> saved;
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            saved = savedCard(*sentThere);
            return saved && saved->lastUserPrompt == "second, denied" && saved->termApp == "tmux";
        },
        30s))
        << readFile(SessionPersistence::filePath());
    if (saved) {
        EXPECT_TRUE(saved->codexDaemonHosted) << "the daemon runs the thread and its hooks";
        EXPECT_EQ(saved->transcriptPath.value_or(""), rolloutPathOf(*sentThere).string());
        EXPECT_EQ(saved->termApp, "tmux");
        EXPECT_FALSE(saved->tmuxPane) << "the card keeps no terminal identity";
    }

    // Its card, the folder's only one, jumps to its pane.
    ASSERT_EQ(shownPane(), "0.0");
    ASSERT_TRUE(testing::waitForLooking([&] { return workCards() == 1; }, 30s)) << workCards();
    clickUntilItJumps(isWorkCard, *sentThere, [this] { pointAtBand(); });
    EXPECT_TRUE(testing::waitForLooking([&] { return shownPane() == "1.1"; }, 30s)) << shownPane();
    EXPECT_EQ(jumpsOf(*sentThere, "succeeded("), 1U) << readFile(Logger::standardFilePath());
    (void)shot("codex-tui-jump-sent-there");
    pointAway();

    // A second Codex in the work folder itself, beside the first: its ask's card jumps to its own pane, and
    // Always Allow writes the rule.
    startCodex("work:0.1", work());
    const auto besideIt = awaitThread();
    ASSERT_TRUE(besideIt) << "the second Codex opened no thread: " << screen("work:0.1");
    ask({"work:0.1", "third, always allowed", "ALWAYS", true, "codex-tui-always"}, *besideIt, 1, [&] {
        clickUntilItJumps(
            [](const AccessibleNode& node) { return node.role == "label" && node.name == "Bash"; },
            *besideIt);
        EXPECT_TRUE(testing::waitForLooking([&] { return shownPane() == "0.1"; }, 30s)) << shownPane();
        EXPECT_EQ(jumpsOf(*besideIt, "succeeded("), 1U) << readFile(Logger::standardFilePath());
        (void)shot("codex-tui-jump-beside-it");
    });
    if (HasFatalFailure())
        return;
    EXPECT_NE(rolloutOf(*besideIt).find(ran), std::string::npos) << rolloutOf(*besideIt);
    const std::string rules = readFile(codexHome() / "rules/vidav.rules");
    EXPECT_NE(rules.find(R"(["touch", ")" + marker().string() + "\"]"), std::string::npos) << rules;

    // A new thread of a third Codex reads the rule: the same command runs without an ask.
    startCodex("work:1.0", work());
    const auto byTheRule = awaitThread();
    ASSERT_TRUE(byTheRule) << "the third Codex opened no thread: " << screen("work:1.0");
    fs::remove(marker());
    ASSERT_TRUE(submit("work:1.0", "fourth, by the rule", [&] { return turnsEnded(*byTheRule) == 1; }))
        << screen("work:1.0");
    EXPECT_TRUE(fs::exists(marker())) << screen("work:1.0");
    EXPECT_EQ(rolloutOf(*byTheRule).find("PermissionRequest"), std::string::npos) << rolloutOf(*byTheRule);
    EXPECT_FALSE(showsKey("ALWAYS")) << "the rule's command was asked";

    // The first pane closes: the card of its daemon thread ends at the next cleanup pass, as a terminal
    // card does when its terminal goes (its work was finished and its folder holds no repository, so it
    // stays as done), while the others wait on.
    ASSERT_TRUE(testing::waitForLooking([&] { return workCards("Pending") == 3; }, 30s)) << workCards();
    const auto codexProcess = tmux.shown("#{pane_pid}", {"-t", "work:1.1"});
    ASSERT_FALSE(codexProcess.empty());
    ASSERT_TRUE(tmux.run({"kill-pane", "-t", "work:1.1"}));
    ASSERT_TRUE(testing::waitForLooking([&] { return ::kill(std::stoi(codexProcess), 0) != 0; }, 20s));
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            return logLines("terminal Codex ended, kept as done daemon thread session=", *sentThere) == 1;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(CleanupSweepChannel::interval * 3)))
        << readFile(Logger::standardFilePath());
    RecordProperty("card_end_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - closed)
                                                       .count()));
    EXPECT_TRUE(
        testing::waitForLooking([&] { return workCards("Done") == 1 && workCards("Pending") == 2; }, 30s))
        << workCards("Done") << " done, " << workCards("Pending") << " pending";
    EXPECT_EQ(logLines("terminal Codex ended, ", ""), 1U);
    (void)shot("codex-tui-closed-pane");
}

} // namespace
} // namespace vidav
