// The built application started as a person runs it: headless, with a home of its own and the test's socket
// path, and helpers to wait for it.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "ZovirOrez/Bridge/SocketPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav::testing {

/// The sanitizers' options for a built application a test starts ("NAME=value" each), the test's own first.
/// What Qt keeps at the end of its software scene graph is known only by the Qt Quick functions a few frames
/// above the allocation, which the fast unwinder does not reach through Qt's libraries. The slow one costs
/// by the frame at every allocation (its default thirty frames were more than half of these tests' CPU):
/// eight reach the suppressed functions and still name the caller of a leak of our own.
inline std::vector<std::string> appSanitizerEnvironment() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return {std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                "fast_unwind_on_malloc=0:malloc_context_size=8",
            std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                "suppressions=" + std::string(vidav::testing::paths::appLeakSuppressions)};
}

/// Polls `condition` until it holds or the generous limit passes.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// How to start the application other than the built one, headless and without arguments.
struct AppLaunch {
    std::string program = vidav::testing::paths::app;
    std::vector<std::string> arguments;
    /// No display and no platform at all, as in a session without a desktop.
    bool withoutDisplay = false;
    /// Start as on a first run (the first-run window may open, nothing is written before the start);
    /// otherwise as a user who has seen the first-run window.
    bool firstRun = false;
};

/// The built `vidav`, with `home` as its home and the test's socket path: headless, or with its windows on
/// the X display `display` (such as ":3") when one is given.
class AppProcess {
public:
    explicit AppProcess(const std::filesystem::path& home, const std::string& display = {},
                        const AppLaunch& launch = {})
        : log_(home / "vidav-output.log"), appLog_(home / ".local/state/vidav/vidav.log") {
        if (!launch.firstRun)
            markFirstRunSeen(home / ".config/vidav/settings.json");
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("HOME=") && !text.starts_with("XDG_") &&
                !text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("DISPLAY=") &&
                !text.starts_with("WAYLAND_DISPLAY=") && !text.starts_with("ASAN_OPTIONS=") &&
                !text.starts_with("LSAN_OPTIONS="))
                entries.emplace_back(text);
        }
        std::ranges::copy(appSanitizerEnvironment(), std::back_inserter(entries));
        entries.push_back("HOME=" + home.string());
        entries.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        entries.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        entries.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
        entries.push_back("XDG_RUNTIME_DIR=" + home.string());
        if (launch.withoutDisplay) {
            // Neither a platform nor a display.
        } else if (display.empty()) {
            entries.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            entries.push_back("QT_QPA_PLATFORM=xcb");
            entries.push_back("DISPLAY=" + display);
            // Qt Quick draws with its software scene graph here too. Through OpenGL it would draw with Mesa's
            // llvmpipe, which registers the unwind tables of the code it compiles with libgcc, and libgcc
            // allocates under its unwinder lock the first time it searches them: the slow unwinder in the
            // sanitizer's malloc then takes that lock again, and the render thread, every thread that
            // allocates after it, and so the whole application wait for ever. Mesa's driver also keeps
            // allocations past its unloading, where no suppression can name it. Without a GL integration the
            // xcb platform does not even create a GLX context to learn what the server offers (Qt's graphical
            // effects ask it), whose Mesa allocations showed only as unknown frames in a leak report at exit.
            entries.push_back("QT_QUICK_BACKEND=software");
            entries.push_back("QT_XCB_GL_INTEGRATION=none");
        }
        std::vector<char*> envp;
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string program = launch.program;
        std::vector<std::string> arguments = launch.arguments;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            pid_ = -1;
    }
    ~AppProcess() {
        if (pid_ > 0 && !exited()) {
            ::kill(pid_, SIGKILL);
            waitForExit();
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) { ::kill(pid_, number); }
    bool exited() {
        if (status_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        status_ = status;
        return true;
    }
    /// The exit status, or -1 when it did not exit normally within the limit.
    int waitForExit() {
        if (!waitFor([this] { return exited(); }))
            return -1;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }
    std::string output() const { return readFile(log_); }
    /// Its output, then its own log file, which tells how far it got: for a wait that failed.
    std::string report() const { return output() + "\n--- " + appLog_.string() + ":\n" + readFile(appLog_); }

private:
    std::filesystem::path log_;
    std::filesystem::path appLog_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

/// Whether the application listens on the hook socket (a file left by an ended run does not count).
inline bool socketPresent() {
    return RawClient(SocketPath::path()).connected();
}

/// Pipes one recorded payload through the real bridge as Claude Code's hook would and waits for it to end.
inline void bridgePayloadFile(const std::filesystem::path& payload) {
    BridgeChild child({"--source", "claude"}, readFile(payload));
    ASSERT_TRUE(waitFor([&] { return child.exited(); })) << payload;
    EXPECT_EQ(child.exitStatus(), 0) << payload;
}

} // namespace vidav::testing
