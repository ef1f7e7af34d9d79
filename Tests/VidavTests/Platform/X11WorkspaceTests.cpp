// The workspace over X11: what a look at the window list makes of applications and windows, and the index of
// running identifiers recomputed only when the window manager's client list changes, over a real desktop.
#include "Vidav/Platform/RunningBundleIdentifierIndex.h"
#include "Vidav/Platform/X11Workspace.h"

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

WindowListEntry workspaceWindow(long long pid, std::optional<std::string> windowClass, bool normal,
                                bool hidden, std::optional<std::uint32_t> desktop, bool viewable = true) {
    WindowListEntry entry;
    entry.ownerPid = pid;
    entry.applicationClass = std::move(windowClass);
    entry.normalType = normal;
    entry.hidden = hidden;
    entry.desktop = desktop;
    entry.viewable = viewable;
    return entry;
}

TEST(X11WorkspaceTests, ApplicationsAreWindowOwnersInTheOrderOfTheirFrontWindow) {
    X11WindowSnapshot snapshot;
    snapshot.currentDesktop = 1;
    snapshot.windows = {
        workspaceWindow(20, "kitty", false, false, 1),      // a dialog first: kitty is not regular yet
        workspaceWindow(10, "XTerm", true, true, 1, false), // minimised
        workspaceWindow(20, std::nullopt, true, false, 0),  // another desktop
        workspaceWindow(10, "XTerm", true, true, 1, false), // every XTerm window minimised
        workspaceWindow(30, std::nullopt, false, false, 0xFFFFFFFF),    // on every desktop, no class
        workspaceWindow(40, "Other", true, false, std::nullopt, false), // unmapped
    };
    snapshot.windows.push_back(WindowListEntry{}); // no owner: no application
    const std::vector<RunningApplication> expected = {
        {.pid = 20, .bundleIdentifier = "kitty", .localizedName = "kitty", .regular = true, .hidden = false},
        {.pid = 10, .bundleIdentifier = "XTerm", .localizedName = "XTerm", .regular = true, .hidden = true},
        {.pid = 30, .regular = false, .hidden = false},
        {.pid = 40, .bundleIdentifier = "Other", .localizedName = "Other", .regular = true, .hidden = false},
    };
    EXPECT_EQ(X11Workspace::applicationsIn(snapshot), expected);
    const std::vector<WorkspaceWindow> windows = {{20, false, true}, {10, true, false}, {20, true, false},
                                                  {10, true, false}, {30, false, true}, {40, true, false}};
    EXPECT_EQ(X11Workspace::windowsIn(snapshot), windows);
}

/// Counts the walks of the running applications.
class CountingWorkspace final : public Workspace {
public:
    explicit CountingWorkspace(Workspace& inner) : inner_(inner) {}
    int reads = 0;

    std::vector<RunningApplication> runningApplications() override {
        ++reads;
        return inner_.runningApplications();
    }
    std::optional<std::int32_t> frontmostApplicationPid() override {
        return inner_.frontmostApplicationPid();
    }
    std::vector<WorkspaceWindow> windows() override { return inner_.windows(); }
    bool activate(std::int32_t pid) override { return inner_.activate(pid); }
    void unhide(std::int32_t pid) override { inner_.unhide(pid); }
    bool runningApplicationsChanged() override { return inner_.runningApplicationsChanged(); }

private:
    Workspace& inner_;
};

TEST(X11WorkspaceTests, TheIdentifierIndexRecomputesOnlyAfterTheClientListChanges) {
    testing::XvfbDisplay desktop({.windowManager = true});
    desktop.startClient({"xterm"});
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    const auto x11 = X11Workspace::connect(desktop.name().c_str());
    ASSERT_TRUE(x11);
    CountingWorkspace workspace(*x11);
    RunningBundleIdentifierIndex index(workspace);

    EXPECT_EQ(index.bundleIdentifiers(), std::set<std::string>{"XTerm"});
    EXPECT_EQ(index.bundleIdentifiers(), std::set<std::string>{"XTerm"});
    EXPECT_EQ(workspace.reads, 1);

    // Other root properties change: still the last answer.
    ASSERT_TRUE(desktop.run("xprop -root -f _VIDAV_TEST 8s -set _VIDAV_TEST changed"));
    ASSERT_TRUE(desktop.run("xdotool set_desktop 1 && xdotool set_desktop 0"));
    ASSERT_TRUE(desktop.run("xprop -root _VIDAV_TEST")); // a round trip after the changes
    EXPECT_EQ(index.bundleIdentifiers(), std::set<std::string>{"XTerm"});
    EXPECT_EQ(workspace.reads, 1);

    const pid_t other = desktop.startClient({"xterm", "-class", "Other"});
    ASSERT_TRUE(desktop.awaitManagedWindows(2));
    EXPECT_TRUE(desktop.awaitDesktop([&] { return index.bundleIdentifiers().contains("Other"); }));
    EXPECT_EQ(index.bundleIdentifiers(), (std::set<std::string>{"Other", "XTerm"}));
    const int afterLaunch = workspace.reads;
    EXPECT_EQ(index.bundleIdentifiers().size(), 2u);
    EXPECT_EQ(workspace.reads, afterLaunch);

    desktop.stopClient(other);
    ASSERT_TRUE(desktop.awaitManagedWindows(1));
    EXPECT_TRUE(
        desktop.awaitDesktop([&] { return index.bundleIdentifiers() == std::set<std::string>{"XTerm"}; }));
}

} // namespace
} // namespace vidav
