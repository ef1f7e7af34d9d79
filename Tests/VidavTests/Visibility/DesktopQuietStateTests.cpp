// The quiet state as the application wires it: the desktop's do-not-disturb (GNOME's switch through the real
// gsettings), a meeting program found among the running processes, and a changed quiet setting recomputed at
// once.
#include "Vidav/Visibility/DesktopQuietState.h"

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

TEST(DesktopQuietState, GnomesDoNotDisturbAndARunningMeetingProgramMakeItQuiet) {
    // GNOME's switch through the real gsettings over a keyfile store of the test's own; no session bus.
    const testing::TemporaryDirectory folder;
    const testing::ScopedVariable backend{"GSETTINGS_BACKEND"}, config{"XDG_CONFIG_HOME"},
        bus{"DBUS_SESSION_BUS_ADDRESS"};
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(SessionBusAutolaunch::noBusAddress).c_str(), 1);
    const CapturedRun set = runCaptured({"/usr/bin/gsettings",
                                         {"set", "org.gnome.desktop.notifications", "show-banners", "false"},
                                         environmentWith("", {})},
                                        10);
    ASSERT_EQ(set.status, 0) << set.standardError;
    EXPECT_EQ(DesktopDoNotDisturb::read(), (DesktopDoNotDisturb::Reading{std::nullopt, false}));

    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    settings.setValue("quietWhileFocus", true);
    settings.setValue("quietWhileScreenShared", true);
    QuietState quiet(queue, settings, DesktopQuietState::services());
    quiet.start();
    EXPECT_EQ(quiet.reasons(), Reasons{QuietState::Reason::focus});
    EXPECT_TRUE(quiet.focusReadable());
    EXPECT_EQ(quiet.sharingAppName(), std::nullopt);

    // A meeting program by its command name: a copy of sleep called "zoom".
    const std::filesystem::path zoom = folder.path() / "zoom";
    std::filesystem::copy_file("/bin/sleep", zoom);
    auto child = startChild({zoom.string(), {"60"}, environmentWith("", {})}, ChildOutput::nullDevice,
                            ChildOutput::nullDevice);
    ASSERT_TRUE(child);
    quiet.recompute();
    EXPECT_EQ(quiet.reasons(), (Reasons{QuietState::Reason::focus, QuietState::Reason::screenShared}));
    EXPECT_EQ(quiet.sharingAppName(), "Zoom");
    signalChild(child->pidfd, SIGKILL);
    reapChild(child->pid);
    ::close(child->pidfd);
    quiet.recompute();
    EXPECT_EQ(quiet.sharingAppName(), std::nullopt);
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
