// The real application as a new user first meets it: started from its build folder or from an installed
// prefix it puts its bridge where the hooks it writes expect it; without a bridge it says so and writes no
// hooks; asking for help or starting without a display touches nothing; a second instance with another home
// leaves the first one's socket alone, and its idle bar says that hooks cannot reach it.
#include "LoopbackPort.h"
#include "ScreenImage.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Panel/ZidizeWidth.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::acceptsConnections;
using testing::freeLoopbackPort;
using testing::readFile;
using testing::writeFile;

/// The commands of every hook entry in a Codex or Claude Code hooks object.
std::vector<std::string> hookCommands(const fs::path& file) {
    std::vector<std::string> commands;
    const JSONValue root = JSONValue::parse(readFile(file), nullptr, false);
    if (!root.is_object() || !root.contains("hooks") || !root["hooks"].is_object())
        return commands;
    for (const auto& [event, groups] : root["hooks"].items())
        for (const JSONValue& group : groups)
            if (group.contains("hooks"))
                for (const JSONValue& entry : group["hooks"])
                    if (entry.contains("command") && entry["command"].is_string())
                        commands.push_back(entry["command"].get<std::string>());
    return commands;
}

/// The program a hook command runs: its first word, with a leading "~/" or "$HOME/" read as `home`.
fs::path commandProgram(const std::string& command, const fs::path& home) {
    std::string program = command.substr(0, command.find(' '));
    if (!program.empty() && program.front() == '"')
        program = program.substr(1, program.find('"', 1) - 1);
    for (const std::string prefix : {"~/", "$HOME/"})
        if (program.starts_with(prefix))
            return home / program.substr(prefix.size());
    return program;
}

/// A program started with `environment` in `folder`, its output in `output`; killed at the end if still
/// there.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const fs::path& folder, const fs::path& output) {
        std::vector<std::string> arguments = argv;
        std::vector<std::string> entries = environment;
        std::vector<char*> args;
        for (std::string& argument : arguments)
            args.push_back(argument.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !exited()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool exited() {
        if (status_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        status_ = status;
        return true;
    }
    int exitStatus() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class FirstRunEndToEnd : public ::testing::Test {
protected:
    FirstRunEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~FirstRunEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    /// A home with Claude Code's and Codex's folders, as a machine where both are installed, and Codex
    /// switched on (it is off until the user turns it on).
    static void makeAgentHome(const fs::path& home) {
        fs::create_directories(home / ".claude");
        writeFile(home / ".claude/settings.json", "{}\n");
        fs::create_directories(home / ".codex");
        fs::create_directories(home / ".config/vidav");
        writeFile(home / ".config/vidav/settings.json", R"({"cli_enabled_codex": true})");
    }

    static fs::path logFile(const fs::path& home) { return home / ".local/state/vidav/vidav.log"; }

    static bool logHas(const fs::path& home, const std::string& text) {
        return fs::exists(logFile(home)) && readFile(logFile(home)).find(text) != std::string::npos;
    }

    /// Starts `program` in `home` and checks that the bridge it copies is the build's, byte for byte, and
    /// that every hook it wrote for Claude Code and Codex runs a file that is there.
    static void expectBridgeInstalled(const fs::path& home, const std::string& program) {
        testing::AppProcess app(home, {}, {.program = program, .firstRun = true});
        ASSERT_TRUE(app.started());
        const fs::path copy = home / ".vidav/vidav-bridge";
        const fs::path codexHooks = home / ".codex/hooks.json";
        ASSERT_TRUE(testing::waitFor([&] {
            return logHas(home, "Hooks installed") && fs::exists(codexHooks) && testing::socketPresent();
        })) << app.output();
        ASSERT_TRUE(fs::exists(copy));
        EXPECT_EQ(readFile(copy), readFile(vidav::testing::paths::bridge));
        EXPECT_EQ(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

        const std::vector<std::string> codex = hookCommands(codexHooks);
        const std::vector<std::string> claude = hookCommands(home / ".claude/settings.json");
        EXPECT_FALSE(codex.empty());
        EXPECT_FALSE(claude.empty());
        for (const auto& commands : {codex, claude})
            for (const std::string& command : commands)
                EXPECT_TRUE(fs::exists(commandProgram(command, home))) << command;

        // The first start claims the first-run window once its probe has returned.
        ASSERT_TRUE(testing::waitFor([&] { return logHas(home, "First run: "); })) << app.output();

        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(), 0) << app.output();
        const JSONValue settings =
            JSONValue::parse(readFile(home / ".config/vidav/settings.json"), nullptr, false);
        EXPECT_EQ(settings.value("onboarding_v11_seen", false), true) << settings.dump();
        // The usage statistics were never switched on: nothing of theirs is kept.
        EXPECT_FALSE(settings.contains("usageStatisticsID")) << settings.dump();
    }

    testing::TemporaryDirectory home{"vidav-first-run"};
};

TEST_F(FirstRunEndToEnd, FromTheBuildFolderTheBuildsBridgeIsCopiedAndTheHooksNameIt) {
    makeAgentHome(home.path());
    expectBridgeInstalled(home.path(), vidav::testing::paths::app);
}

TEST_F(FirstRunEndToEnd, FromAnInstalledPrefixTheSameAndWithoutABridgeNoHooksAndAReason) {
    const fs::path prefix = home.path() / "prefix";
    const std::string install = std::string("'") + vidav::testing::paths::cmake + "' --install '" +
                                vidav::testing::paths::buildFolder + "' --prefix '" + prefix.string() +
                                "' > '" + (home.path() / "install.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << readFile(home.path() / "install.txt");
    EXPECT_TRUE(fs::exists(prefix / "bin/vidav"));
    EXPECT_EQ(readFile(prefix / "libexec/vidav/vidav-bridge"), readFile(vidav::testing::paths::bridge));
    EXPECT_TRUE(fs::exists(prefix / "share/vidav/vidav-pi.ts"));
    EXPECT_TRUE(fs::is_directory(prefix / "share/vidav/Fonts"));

    const fs::path first = home.path() / "first";
    makeAgentHome(first);
    expectBridgeInstalled(first, (prefix / "bin/vidav").string());

    // The same program without its bridge, in a home no earlier run left one in.
    fs::remove(prefix / "libexec/vidav/vidav-bridge");
    const fs::path second = home.path() / "second";
    makeAgentHome(second);
    testing::AppProcess app(second, {}, {.program = (prefix / "bin/vidav").string(), .firstRun = true});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor([&] {
        return logHas(second, "Failed to install hooks") && testing::socketPresent();
    })) << app.output();
    EXPECT_TRUE(logHas(second, "No vidav-bridge found")) << readFile(logFile(second));
    EXPECT_TRUE(logHas(second, (prefix / "libexec/vidav").string())) << readFile(logFile(second));
    EXPECT_FALSE(fs::exists(second / ".vidav/vidav-bridge"));
    EXPECT_FALSE(fs::exists(second / ".codex/hooks.json"));
    EXPECT_EQ(readFile(second / ".claude/settings.json"), "{}\n");
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
}

TEST_F(FirstRunEndToEnd, HelpVersionAndNoDisplayAnswerAndTouchNothing) {
    makeAgentHome(home.path());
    struct Row {
        testing::AppLaunch launch;
        int status;
        std::string shown;
    };
    const Row rows[] = {
        {{.arguments = {"--help"}, .firstRun = true}, 0, "Usage: vidav"},
        {{.arguments = {"-h"}, .firstRun = true}, 0, "--version"},
        {{.arguments = {"--version"}, .firstRun = true}, 0, "vidav "},
        {{.withoutDisplay = true, .firstRun = true}, 1, "QT_QPA_PLATFORM=offscreen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        fs::remove(home.path() / "vidav-output.log");
        testing::AppProcess app(home.path(), {}, row.launch);
        ASSERT_TRUE(app.started());
        EXPECT_EQ(app.waitForExit(), row.status);
        const std::string output = app.output();
        EXPECT_NE(output.find(row.shown), std::string::npos) << output;
        if (row.status != 0) {
            EXPECT_NE(output.find("DISPLAY"), std::string::npos) << output;
            EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
        }
        // Nothing written: no install folder, no settings, no log, no socket, the agents' files as they were.
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(home.path()))
            entries.push_back(entry.path().filename().string());
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{".claude", ".codex", ".config", "vidav-output.log"}));
        EXPECT_EQ(readFile(home.path() / ".config/vidav/settings.json"), R"({"cli_enabled_codex": true})");
        EXPECT_EQ(readFile(home.path() / ".claude/settings.json"), "{}\n");
        EXPECT_TRUE(fs::is_empty(home.path() / ".codex"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(SocketPath::path())));
    }
}

TEST_F(FirstRunEndToEnd, ASecondInstanceWithAnotherHomeLeavesTheFirstOnesSocketAlone) {
    const fs::path first = home.path() / "first";
    const fs::path second = home.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    testing::AppProcess running(first);
    ASSERT_TRUE(running.started());
    ASSERT_TRUE(testing::waitFor([] { return testing::socketPresent(); })) << running.report();
    struct stat before {};
    ASSERT_EQ(::lstat(SocketPath::path().c_str(), &before), 0);

    testing::AppProcess other(second);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(testing::waitFor([&] { return logHas(second, "another instance is listening on"); }))
        << other.output();
    EXPECT_TRUE(logHas(second, "Hooks cannot reach this instance"));
    struct stat after {};
    ASSERT_EQ(::lstat(SocketPath::path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(testing::socketPresent());

    other.signal(SIGTERM);
    EXPECT_EQ(other.waitForExit(), 0) << other.output();
    // The second one's end does not take the first one's socket with it.
    EXPECT_TRUE(testing::socketPresent());
    running.signal(SIGTERM);
    EXPECT_EQ(running.waitForExit(), 0) << running.output();
}

/// How much of the idle bar, from its left end, its mascot takes.
constexpr int mascotWidth = 40;

/// The top of the screen with the idle bar of the application on `desktop` under the pointer, once it has
/// come to rest, its mascot (which moves) painted out; also written to screenshots/<name>.png. `launches`
/// is how many times an application has started in `home`: the bar is looked at once the last one's peek at
/// the list is over.
QImage hoveredIdleBar(const testing::XvfbDisplay& desktop, const std::string& name, const fs::path& home,
                      std::size_t launches) {
    const fs::path log = home / ".local/state/vidav/vidav.log";
    EXPECT_TRUE(testing::waitFor([&] { return testing::launchPeeksOver(log) >= launches; }))
        << name << ": the launch's peek at the list never ended";
    const fs::path path = fs::path(vidav::testing::paths::screenshots) / (name + ".png");
    const auto shot = [&] { return testing::keptScreenImage(desktop, path); };
    // The columns of the band that are not the desktop's colour (the screen's left edge half way down).
    const auto barWidth = [](const QImage& image) {
        const QRgb desktopColour = image.pixel(2, image.height() / 2);
        int width = 0;
        for (int x = 0; x < image.width(); ++x)
            width += image.pixel(x, 4) != desktopColour ? 1 : 0;
        return width;
    };
    // Whether anything is drawn below the collapsed band: the launch peek opens the session list there, and
    // the panel may first be seen with the peek already open.
    const auto drawnBelowTheBand = [](const QImage& image) {
        const QRgb desktopColour = image.pixel(2, image.height() / 2);
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, 45) != desktopColour)
                return true;
        return false;
    };
    // At rest: drawn, collapsed, and the same width in two shots in a row.
    int restingWidth = 0;
    int previousWidth = -1;
    EXPECT_TRUE(testing::waitFor([&] {
        const QImage image = shot();
        if (image.isNull())
            return false;
        restingWidth = barWidth(image);
        const bool resting = restingWidth > 0 && restingWidth == previousWidth && !drawnBelowTheBand(image);
        previousWidth = restingWidth;
        return resting;
    })) << "the panel never came to rest";
    // The mascot at the bar's left end moves whatever the bar shows: painted out, the rest of the bar can be
    // seen to stand still.
    const auto withoutMascot = [](const QImage& image) {
        QImage top = image.copy(0, 0, image.width(), 40);
        const QRgb desktopColour = image.pixel(2, image.height() / 2);
        for (int x = 0; x < top.width(); ++x) {
            if (top.pixel(x, 4) == desktopColour)
                continue;
            QPainter(&top).fillRect(x, 0, mascotWidth, top.height(), Qt::black);
            break;
        }
        return top;
    };
    // The pointer comes from below, as a person's would. The bar is taken at the width the panel's rule
    // gives it under the pointer, not at a frame of its widening, which a loaded machine can show twice.
    const auto hoveredWidth = [](const QImage& image) {
        ZidizeWidthInputs hovered;
        hovered.notchW = ScreenDetector::notchWidth(image.width());
        hovered.notchHeight = ScreenDetector::fallbackBarHeight;
        hovered.screenWidth = image.width();
        hovered.idleHovered = true;
        return static_cast<int>(std::lround(ZidizeWidth::panelWidth(hovered, std::nullopt)));
    };
    int wanted = 0;
    desktop.run("xdotool mousemove 640 400");
    desktop.run("xdotool mousemove 640 6");
    QImage previous;
    QImage top;
    EXPECT_TRUE(testing::waitFor([&] {
        const QImage image = shot();
        if (image.isNull())
            return false;
        top = withoutMascot(image);
        wanted = hoveredWidth(image);
        const bool settled =
            top == previous && barWidth(image) > restingWidth && std::abs(barWidth(image) - wanted) <= 2;
        previous = top;
        return settled;
    })) << name
        << ": the idle bar never widened under the pointer to " << wanted;
    desktop.run("xdotool mousemove 640 700");
    return top;
}

TEST_F(FirstRunEndToEnd, ASecondInstancesIdleBarSaysHooksCannotReachIt) {
    fs::create_directories(vidav::testing::paths::screenshots);
    const fs::path first = home.path() / "first";
    const fs::path second = home.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    testing::XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    desktop.run("xsetroot -solid '#3a5f8a'");

    auto running = std::make_unique<testing::AppProcess>(first);
    ASSERT_TRUE(running->started());
    ASSERT_TRUE(testing::waitFor([] { return testing::socketPresent(); })) << running->report();
    QImage unreachable;
    {
        testing::AppProcess other(second, desktop.name());
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(testing::waitFor([&] { return logHas(second, "another instance is listening on"); }))
            << other.output();
        unreachable = hoveredIdleBar(desktop, "idle-bar-hooks-unreachable", second, 1);
        other.signal(SIGTERM);
        EXPECT_EQ(other.waitForExit(), 0) << other.output();
    }
    running->signal(SIGTERM);
    EXPECT_EQ(running->waitForExit(), 0) << running->output();
    running.reset();

    // The same home once the socket is free: it listens, and its bar gives the usual reason.
    testing::AppProcess alone(second, desktop.name());
    ASSERT_TRUE(alone.started());
    ASSERT_TRUE(testing::waitFor([] { return testing::socketPresent(); })) << alone.report();
    const QImage listening = hoveredIdleBar(desktop, "idle-bar-listening", second, 2);
    alone.signal(SIGTERM);
    EXPECT_EQ(alone.waitForExit(), 0) << alone.output();

    ASSERT_FALSE(unreachable.isNull());
    ASSERT_EQ(unreachable.size(), listening.size());
    int differing = 0;
    for (int y = 0; y < listening.height(); ++y)
        for (int x = 0; x < listening.width(); ++x)
            differing += unreachable.pixel(x, y) != listening.pixel(x, y) ? 1 : 0;
    EXPECT_GT(differing, 40) << "the hovered bar reads the same whether hooks reach the instance or not";
}

TEST_F(FirstRunEndToEnd, TheFirstRunWindowOpensOnceAfterTheHooksAndNotAtTheNextStart) {
    makeAgentHome(home.path());
    testing::XvfbDisplay desktop({.width = 1280, .height = 800, .windowManager = true});
    const std::string firstRunWindows = "xdotool search --name '^Connected agents' 2>/dev/null | wc -l";
    {
        testing::AppProcess app(home.path(), desktop.name(), {.firstRun = true});
        ASSERT_TRUE(app.started());
        EXPECT_TRUE(testing::waitFor([&] { return desktop.run(firstRunWindows).value_or("0") == "1\n"; }))
            << app.output();
        const std::string log = readFile(logFile(home.path()));
        ASSERT_NE(log.find("Hooks installed"), std::string::npos) << log;
        EXPECT_LT(log.find("Hooks installed"), log.find("First run: ")) << log;
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(), 0) << app.output();
    }
    testing::AppProcess again(home.path(), desktop.name(), {.firstRun = true});
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(testing::waitFor([&] { return logHas(home.path(), "First run already presented"); }))
        << again.output();
    EXPECT_EQ(desktop.run(firstRunWindows).value_or(""), "0\n");
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitForExit(), 0) << again.output();
}

TEST_F(FirstRunEndToEnd, TheWindowsCarryTheProductsName) {
    testing::XvfbDisplay desktop({.width = 1280, .height = 800});
    testing::AppProcess app(home.path(), desktop.name());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor(testing::socketPresent)) << app.report();
    const std::string names =
        "for w in $(xdotool search --classname '^vidav$'); do xprop -id $w _NET_WM_NAME; done";
    std::string seen;
    EXPECT_TRUE(testing::waitFor([&] {
        seen = desktop.run(names).value_or("");
        return seen.find("\"Quillmere\"") != std::string::npos;
    })) << seen
        << app.output();
    for (const char* build : {"\"vidav\"", "\"Vidav\""})
        EXPECT_EQ(seen.find(build), std::string::npos) << seen;
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
}

TEST_F(FirstRunEndToEnd, ARealClaudeCodeTurnThroughTheWrittenHooksReachesACardNamingTheAgentProcess) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP()
            << "python3 runs the stand-in of the Messages API; scripts/install-deps --test installs it";
    const fs::path peers = fs::path(vidav::testing::paths::sharedFixtures).parent_path() / "peers";
    ASSERT_TRUE(fs::exists(peers / "mock_anthropic.py"));
    const char* configured = std::getenv("PEERS_CACHE");
    const fs::path cache = configured && *configured ? configured : "/tmp/peers-cache";
    const fs::path claude = cache / "node_modules/@anthropic-ai/claude-code/bin/claude.exe";
    if (::access(claude.c_str(), X_OK) != 0) {
        // The same package, cache and lock as the bridge's own Claude Code turn tests.
        fs::create_directories(cache);
        const std::string install = "cd '" + cache.string() +
                                    "' && flock .claude-code-install.lock npm install " +
                                    "--no-audit --no-fund @anthropic-ai/claude-code@2.1.348 > '" +
                                    (home.path() / "npm.txt").string() + "' 2>&1";
        if (std::system("command -v npm > /dev/null") != 0)
            GTEST_SKIP() << "npm installs Claude Code; scripts/install-deps --test installs it";
        ASSERT_EQ(std::system(install.c_str()), 0) << readFile(home.path() / "npm.txt");
    }

    makeAgentHome(home.path());
    fs::create_directories(home.path() / "work");
    testing::AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(testing::waitFor([&] {
        return logHas(home.path(), "Hooks installed") && fs::exists(home.path() / ".vidav/vidav-bridge") &&
               testing::socketPresent();
    })) << app.output();

    const std::uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // A command that is not read-only: the turn asks for permission, and the application holds the ask (and
    // the card) until someone answers; its sessions file shows the card meanwhile.
    Child mock({"/usr/bin/python3", (peers / "mock_anthropic.py").string(), std::to_string(port)},
               {"PATH=" + path, "MOCK_COMMAND=touch made-by-the-turn"}, home.path(),
               home.path() / "mock.txt");
    ASSERT_TRUE(testing::waitFor([&] { return acceptsConnections(port) || mock.exited(); },
                                 std::chrono::seconds(30)));
    ASSERT_TRUE(acceptsConnections(port)) << readFile(home.path() / "mock.txt");

    Child agent({claude.string(), "-p", "Make the file."},
                {"PATH=" + path, "HOME=" + home.path().string(), "VIDAV_SOCKET_PATH=" + SocketPath::path(),
                 "ANTHROPIC_BASE_URL=http://127.0.0.1:" + std::to_string(port),
                 "ANTHROPIC_API_KEY=sk-ant-test", "DISABLE_TELEMETRY=1", "DISABLE_AUTOUPDATER=1",
                 "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"},
                home.path() / "work", home.path() / "agent.txt");
    ASSERT_GT(agent.pid(), 0);

    // The hooks ran the installed bridge (through the wrapper), which names the agent's own process.
    const fs::path sessions = home.path() / ".vidav" / SessionPersistence::fileName;
    std::optional<PersistedSession> card;
    EXPECT_TRUE(testing::waitFor(
        [&] {
            if (!fs::exists(sessions))
                return false;
            const auto records = SessionPersistence::decodeRecords(readFile(sessions));
            if (!records)
                return false;
            for (const PersistedSession& record : *records)
                if (record.source == "claude")
                    card = record;
            return card && card->cliPid;
        },
        std::chrono::seconds(240)))
        << (fs::exists(sessions) ? readFile(sessions) : "no sessions file")
        << readFile(home.path() / "agent.txt");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cliPid, agent.pid()) << readFile(sessions);
    EXPECT_FALSE(agent.exited()) << "the ask is held: " << readFile(home.path() / "agent.txt");

    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.output();
}

} // namespace
} // namespace vidav
