// The quiet state as the application wires it: the desktop's do-not-disturb (a stand-in notification server's
// Inhibited property on a bus of the test's own, GNOME's switch through the real gsettings on a GNOME session
// only, neither without a bus), a meeting program found among the running processes, and a changed quiet
// setting recomputed at once.
#include "Vidav/Visibility/DesktopQuietState.h"

#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "Vidav/Platform/DesktopDoNotDisturb.h"
#include "Vidav/Platform/SessionBusAutolaunch.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace vidav {
namespace {

using Reasons = std::set<QuietState::Reason>;

TEST(DesktopDoNotDisturb, EitherSourceTurnsItOnAndEitherMakesItReadable) {
    using DesktopDoNotDisturb::Reading;
    using DesktopDoNotDisturb::State;
    const struct {
        Reading reading;
        State state;
    } cases[] = {
        {{std::nullopt, std::nullopt}, {false, false}},
        {{false, std::nullopt}, {false, true}},
        {{true, std::nullopt}, {true, true}},
        {{std::nullopt, true}, {false, true}},
        {{std::nullopt, false}, {true, true}},
        {{false, false}, {true, true}},
        {{true, true}, {true, true}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(DesktopDoNotDisturb::state(each.reading), each.state)
            << each.reading.inhibited.value_or(-1) << " " << each.reading.showBanners.value_or(-1);
}

/// GNOME's switch turned off (do-not-disturb on) in a keyfile store of the test's own, through the real
/// gsettings; XDG_CONFIG_HOME and GSETTINGS_BACKEND point there until the test ends.
struct GnomeSwitchOff {
    explicit GnomeSwitchOff(const std::filesystem::path& folder) {
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        set = runCaptured({"/usr/bin/gsettings",
                           {"set", "org.gnome.desktop.notifications", "show-banners", "false"},
                           environmentWith("", {})},
                          10);
    }
    testing::ScopedVariable backend{"GSETTINGS_BACKEND"}, config{"XDG_CONFIG_HOME"},
        desktop{"XDG_CURRENT_DESKTOP"};
    CapturedRun set;
};

TEST(DesktopQuietState, WithoutASessionBusDoNotDisturbCannotBeReadAndARunningMeetingProgramMakesItQuiet) {
    // GNOME's schema is installed and its switch is off, but with no bus no GNOME Shell keeps it: GSettings
    // would answer a default. Neither on GNOME nor on another desktop is the state read.
    const testing::TemporaryDirectory folder;
    const GnomeSwitchOff gnome(folder.path());
    ASSERT_EQ(gnome.set.status, 0) << gnome.set.standardError;
    const testing::ScopedVariable bus{"DBUS_SESSION_BUS_ADDRESS"};
    ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(SessionBusAutolaunch::noBusAddress).c_str(), 1);
    for (const char* desktop : {"GNOME", "ubuntu:GNOME", "XFCE"}) {
        ::setenv("XDG_CURRENT_DESKTOP", desktop, 1);
        EXPECT_EQ(DesktopDoNotDisturb::read(), (DesktopDoNotDisturb::Reading{})) << desktop;
    }

    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    settings.setValue("quietWhileFocus", true);
    settings.setValue("quietWhileScreenShared", true);
    QuietState quiet(queue, settings, DesktopQuietState::services());
    quiet.start();
    EXPECT_EQ(quiet.reasons(), Reasons{});
    EXPECT_FALSE(quiet.focusReadable()) << "the Notifications page says it cannot be read";
    EXPECT_EQ(quiet.sharingAppName(), std::nullopt);

    // A meeting program by its command name: a copy of sleep called "zoom".
    const std::filesystem::path zoom = folder.path() / "zoom";
    std::filesystem::copy_file("/bin/sleep", zoom);
    auto child = startChild({zoom.string(), {"60"}, environmentWith("", {})}, ChildOutput::nullDevice,
                            ChildOutput::nullDevice);
    ASSERT_TRUE(child);
    quiet.recompute();
    EXPECT_EQ(quiet.reasons(), Reasons{QuietState::Reason::screenShared});
    EXPECT_EQ(quiet.sharingAppName(), "Zoom");
    signalChild(child->pidfd, SIGKILL);
    reapChild(child->pid);
    ::close(child->pidfd);
    quiet.recompute();
    EXPECT_EQ(quiet.sharingAppName(), std::nullopt);
}

// A suite of its own ("EndToEnd" runs each alone in a process): GLib keeps the bus it reached while anything
// holds it.
TEST(DesktopDoNotDisturbEndToEnd, ARunningServersInhibitedAndGnomesSwitchOnAGnomeSessionAreRead) {
    const testing::TemporaryDirectory folder;
    const GnomeSwitchOff gnome(folder.path());
    ASSERT_EQ(gnome.set.status, 0) << gnome.set.standardError;
    testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    using DesktopDoNotDisturb::Reading;
    using DesktopDoNotDisturb::State;
    const auto read = [] { return DesktopDoNotDisturb::read(); };

    // XFCE with a bus but no notification server that reports the property: nothing to read, though the
    // GNOME schema says do-not-disturb.
    ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    EXPECT_EQ(read(), Reading{});

    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    settings.setValue("quietWhileFocus", true);
    QuietState quiet(queue, settings, DesktopQuietState::services());
    quiet.start();
    EXPECT_FALSE(quiet.focusReadable());

    testing::TestChild server = bus.standIn("notifications-stub.py");
    ASSERT_TRUE(server.running()) << "the stand-in did not start";
    EXPECT_EQ(read(), (Reading{false, std::nullopt}));
    EXPECT_EQ(DesktopDoNotDisturb::state(read()), (State{false, true}));
    ASSERT_TRUE(server.carryOut("inhibit"));
    EXPECT_EQ(DesktopDoNotDisturb::state(read()), (State{true, true}));
    quiet.recompute();
    EXPECT_TRUE(quiet.focusReadable());
    EXPECT_EQ(quiet.reasons(), Reasons{QuietState::Reason::focus});
    ASSERT_TRUE(server.carryOut("release"));
    EXPECT_EQ(DesktopDoNotDisturb::state(read()), (State{false, true}));

    // On GNOME with its bus, GNOME's switch counts too.
    ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
    EXPECT_EQ(read(), (Reading{false, false}));
    ASSERT_TRUE(server.carryOut("vanish"));
    EXPECT_EQ(read(), (Reading{std::nullopt, false}));
    EXPECT_EQ(DesktopDoNotDisturb::state(read()), (State{true, true}));
}

TEST(DesktopQuietState, AChangedQuietSettingIsRecomputedOnTheMainQueueWhileFollowed) {
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    QuietState::Services services;
    int focusReads = 0;
    services.readFile = [&](const std::filesystem::path&) {
        ++focusReads;
        return std::optional<std::string>{};
    };
    QuietState quiet(queue, settings, services);
    quiet.start();
    auto follower = std::make_unique<DesktopQuietState::SettingsFollower>(settings, queue, quiet);

    settings.setValue("quietHoursEnabled", true);
    EXPECT_FALSE(quiet.sampling());
    queue.runPending();
    EXPECT_TRUE(quiet.sampling());
    settings.setValue("quietWhileFocus", true);
    queue.runPending();
    EXPECT_EQ(focusReads, 1);
    settings.setValue("soundVolume", 20); // not a quiet setting
    queue.runPending();
    EXPECT_EQ(focusReads, 1);

    // A change whose recompute is still waiting when the follower goes, and one after: neither runs.
    settings.setValue("quietWhileFocus", false);
    follower.reset();
    settings.setValue("quietHoursEnabled", false);
    queue.runPending();
    EXPECT_TRUE(quiet.sampling());
}

} // namespace
} // namespace vidav
