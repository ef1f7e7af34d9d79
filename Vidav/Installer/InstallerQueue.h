// The one serial queue the installer's operations run on. Launch install, status-line chaining, the
// periodic repair and the agents page all rewrite the same agents' files; one after the other they cannot
// undo each other's edits. The Usage page's bridge switch does not come here: it writes Claude's status
// lines on the main thread. Results come back on the main thread, where the page keeps its write state.
#pragma once

#include "Vidav/Installer/StatusLineChain.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class SettingsBackend;

namespace ConfigInstaller {
struct UninstallFailure;
}

class InstallerQueue {
public:
    /// `mainQueue` and `settings` (the agents' switches the operations read and write) must outlive the
    /// queue; the destructor finishes the work already queued.
    InstallerQueue(MainQueue& mainQueue, SettingsBackend& settings);

    /// Runs `work` on the installer queue and hands its result to `done` on the main thread.
    template <typename Result> void run(std::function<Result()> work, std::function<void(Result)> done) {
        queue_.async([this, work = std::move(work), done = std::move(done)] {
            Result result = work();
            if (done)
                mainQueue_.post([done, result = std::move(result)] { done(result); });
        });
    }

    /// Runs `task` on the installer queue, after the work queued before it; for callers that hand their own
    /// results back.
    void async(std::function<void()> task) { queue_.async(std::move(task)); }
    /// `async` as a function, for the parts whose background work runs after the installer's; the queue
    /// outlives the function.
    std::function<void(std::function<void()>)> runner() {
        return [this](std::function<void()> task) { async(std::move(task)); };
    }

    void install(std::function<void(bool)> done = nullptr);
    void setEnabled(std::string source, bool enabled, std::function<void(bool)> done = nullptr);
    void setClaudeSessionsEnabled(bool enabled, std::function<void()> done = nullptr);
    void setClaudeHooksEnabled(bool enabled, std::function<void(bool)> done = nullptr);
    /// The uninstall over every agent, the live Claude Code folders `statusLineDirs` and the install folder.
    void uninstall(std::vector<std::string> statusLineDirs,
                   std::function<void(std::vector<ConfigInstaller::UninstallFailure>)> done = nullptr);
    void verifyAndRepair(std::function<void(std::vector<std::string>)> done = nullptr);

    void installStatusLineBridge(std::vector<std::string> dirs,
                                 std::function<void(std::vector<StatusLineInstallFailure>)> done = nullptr);
    void chainNewStatusLineDirs(std::vector<std::string> dirs,
                                std::function<void(std::vector<StatusLineInstallFailure>)> done = nullptr);
    void uninstallStatusLineBridge(std::vector<std::string> dirs,
                                   std::function<void(std::vector<StatusLineInstallFailure>)> done = nullptr);

    /// Blocks until the work queued so far has run (its results are posted, not yet delivered).
    void waitUntilIdle() { queue_.waitUntilIdle(); }

private:
    MainQueue& mainQueue_;
    SettingsBackend& settings_;
    // A thread of its own: an install waits for the agents' own programs (their versions, their
    // configuration commands) while it writes their files.
    SerialQueue queue_{"installer", SerialQueue::Threads::own};
};

} // namespace vidav
