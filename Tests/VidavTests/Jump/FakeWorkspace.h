// A workspace of the tests' own making: applications, windows and the front one as the test sets them, with
// every activation recorded and a clock that moves only when the raise pauses.
#pragma once

#include "Vidav/Jump/HostResolution.h"
#include "Vidav/Platform/Workspace.h"

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace vidav::testing {

class FakeWorkspace final : public Workspace {
public:
    std::vector<RunningApplication> applications;
    std::vector<WorkspaceWindow> windowList;
    std::optional<std::int32_t> front;
    std::vector<std::int32_t> activated;
    std::vector<std::int32_t> unhidden;
    /// Called on every activation; the test decides what the desktop does.
    std::function<void(std::int32_t)> onActivate;
    bool changed = true;
    int applicationReads = 0;

    std::vector<RunningApplication> runningApplications() override {
        ++applicationReads;
        return applications;
    }
    std::optional<std::int32_t> frontmostApplicationPid() override { return front; }
    std::vector<WorkspaceWindow> windows() override { return windowList; }
    bool activate(std::int32_t pid) override {
        activated.push_back(pid);
        if (onActivate)
            onActivate(pid);
        return true;
    }
    void unhide(std::int32_t pid) override { unhidden.push_back(pid); }
    bool runningApplicationsChanged() override { return std::exchange(changed, false); }
};

/// A clock that starts at an arbitrary point and moves only by the pauses asked of it.
struct ManualRaiseClock {
    std::chrono::steady_clock::time_point at =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::chrono::steady_clock::duration paused{};
    /// Runs after each pause with the time since the start, so a test can change the desktop at a moment.
    std::function<void(std::chrono::steady_clock::duration)> afterPause;

    HostResolution::RaiseClock clock() {
        return {[this] { return at; },
                [this](std::chrono::steady_clock::duration length) {
                    at += length;
                    paused += length;
                    if (afterPause)
                        afterPause(paused);
                }};
    }
};

} // namespace vidav::testing
