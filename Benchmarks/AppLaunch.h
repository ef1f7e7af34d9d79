// Starting the built application from a benchmark, apart from the user's own: a home, configuration folders
// and socket of its own, the caller's environment otherwise.
#pragma once

#include "BenchmarkPaths.h"
#include "Vidav/Platform/SoftwareRasterizer.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vidav::benchmarks {

/// A fresh folder under /tmp named after `prefix`, for a run's home; removed with this. Its path is empty
/// when it could not be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Starts `program` (the built application unless told) under `home` on `socketPath`, with `extra` entries
/// added to its environment (its platform, its display); its output goes to <home>/vidav-output.log. -1 when
/// it cannot start.
inline pid_t startApp(const std::filesystem::path& home, const std::string& socketPath,
                      const std::vector<std::string>& extra, std::string program = paths::app) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("HOME=") && !text.starts_with("XDG_") && !text.starts_with("QT_") &&
            !text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
            !text.starts_with("VIDAV_"))
            entries.emplace_back(text);
    }
    entries.push_back("HOME=" + home.string());
    entries.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    entries.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
    entries.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
    entries.push_back("XDG_RUNTIME_DIR=" + home.string());
    entries.push_back("VIDAV_SOCKET_PATH=" + socketPath);
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::vector<char*> environment;
    for (std::string& entry : entries)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string log = (home / "vidav-output.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// The application to measure: the built one, or another build's when VIDAV_BENCHMARK_APP names it, to
/// compare two builds in one run.
inline std::string benchmarkedApp() {
    const char* other = std::getenv("VIDAV_BENCHMARK_APP");
    return other != nullptr && *other != '\0' ? other : paths::app;
}

/// Asks the application `pid` started to quit, kills it if it has not within five seconds, and reaps it.
inline void stopApp(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < 500; ++waited) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

/// The environment entries that make the minimal Qt Quick window draw with the scene graph the application
/// chooses on this machine (unless `chooseSceneGraph` is false: the caller's environment chose) and, when
/// `tickMs` is positive, turn one square a step every `tickMs`: what any window pays for one small thing that
/// moves as often as a resting mascot.
inline std::vector<std::string> minimalWindowLikeTheApplication(int tickMs, bool chooseSceneGraph = true) {
    std::vector<std::string> extra;
    if (chooseSceneGraph && SoftwareRasterizer::prefersSoftwareSceneGraph(
                                processEnvironment(), SoftwareRasterizer::machineHasGpuDevice))
        extra.push_back("QT_QUICK_BACKEND=software");
    if (tickMs > 0)
        extra.push_back("VIDAV_MINIMAL_WINDOW_TICK_MS=" + std::to_string(tickMs));
    return extra;
}

} // namespace vidav::benchmarks
