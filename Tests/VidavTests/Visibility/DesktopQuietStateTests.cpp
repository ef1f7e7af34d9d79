// The quiet state as the application wires it: the Focus file looked for under the system's home and read
// safely, no sharing program found on a display that is not there, and a changed quiet setting recomputed at
// once.
#include "Vidav/Visibility/DesktopQuietState.h"

#include "TestSupport.h"
#include "Vidav/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace vidav {
namespace {

using Reasons = std::set<QuietState::Reason>;

TEST(DesktopQuietState, TheFocusFileIsReadUnderTheSystemsHomeAndNeverBlocks) {
    testing::ScopedVariable display{"DISPLAY"};
    ::unsetenv("DISPLAY");
    const QuietState::Services services = DesktopQuietState::services();
    const std::filesystem::path path = testing::testHome() / "Library/DoNotDisturb/DB/Assertions.json";
    EXPECT_EQ(services.focusAssertionsPath, path);
    EXPECT_TRUE(services.runningAppIds().empty());

    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    SettingsManager::registerDefaults(settings);
    settings.setValue("quietWhileFocus", true);
    QuietState quiet(queue, settings, services);
    quiet.start();
    EXPECT_EQ(quiet.reasons(), Reasons{});
    EXPECT_FALSE(quiet.focusReadable());

    std::filesystem::create_directories(path.parent_path());
    testing::writeFile(path, R"({"data":[{"storeAssertionRecords":[{"assertionDetails":{}}]}]})");
    quiet.recompute();
    EXPECT_EQ(quiet.reasons(), Reasons{QuietState::Reason::focus});
    EXPECT_TRUE(quiet.focusReadable());

    // A FIFO put in its place reads as no file, at once.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    quiet.recompute();
    EXPECT_EQ(quiet.reasons(), Reasons{});
    EXPECT_FALSE(quiet.focusReadable());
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
