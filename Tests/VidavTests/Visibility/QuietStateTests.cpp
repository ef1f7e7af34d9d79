// The quiet conditions: which settings let which reason hold, when the Focus file is read, when the 5-second
// sampling runs, and the Focus file's and the sharing programs' rules.
#include "Vidav/Visibility/QuietState.h"

#include "TestSupport.h"
#include "Vidav/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Reasons = std::set<QuietState::Reason>;

struct QuietStateTest : ::testing::Test {
    struct ZoneReset {
        ~ZoneReset() { ::tzset(); }
    } zoneReset;
    testing::ScopedVariable timeZone{"TZ"};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 12h;
    std::optional<std::string> focusFile;
    int focusReads = 0;
    std::vector<std::string> running;
    std::unique_ptr<QuietState> quiet;

    QuietStateTest() {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        SettingsManager::registerDefaults(settings);
        QuietState::Services services;
        services.clock = [this] { return now; };
        services.readFile = [this](const std::filesystem::path&) {
            ++focusReads;
            return focusFile;
        };
        services.runningAppIds = [this] { return running; };
        services.focusAssertionsPath = "/nowhere/Assertions.json";
        quiet = std::make_unique<QuietState>(queue, settings, std::move(services));
    }
};

TEST_F(QuietStateTest, AllOffHoldsNoReasonRunsNoTimerAndReadsNothing) {
    running = {"us.zoom.xos"};
    quiet->start();
    quiet->screenLockNotice(true);
    queue.advance(1min);
    EXPECT_EQ(quiet->reasons(), Reasons{});
    EXPECT_FALSE(quiet->sampling());
    EXPECT_EQ(focusReads, 0);
    EXPECT_EQ(quiet->sharingAppName(), std::nullopt);
}

TEST_F(QuietStateTest, SamplingRunsOnlyWhileATimedConditionIsOn) {
    settings.setValue("quietHoursEnabled", true);
    quiet->start();
    EXPECT_TRUE(quiet->sampling());
    EXPECT_EQ(quiet->reasons(), Reasons{});
    now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 22h;
    queue.advance(5s);
    EXPECT_EQ(quiet->reasons(), Reasons{QuietState::Reason::hours}) << "the tick recomputed";
    now += 10h;
    queue.advance(5s);
    EXPECT_EQ(quiet->reasons(), Reasons{}) << "08:00 is outside";

    settings.setValue("quietHoursEnabled", false);
    EXPECT_TRUE(quiet->sampling()) << "until the next recompute";
    quiet->recompute();
    EXPECT_FALSE(quiet->sampling());
    settings.setValue("quietWhileFocus", true);
    quiet->recompute();
    quiet->recompute();
    EXPECT_TRUE(quiet->sampling());
    const int before = focusReads;
    queue.advance(5s);
    EXPECT_EQ(focusReads, before + 1) << "a single timer";
}

TEST_F(QuietStateTest, LockNoticesCountOnlyWithTheirSetting) {
    quiet->start();
    quiet->screenLockNotice(true);
    EXPECT_EQ(quiet->reasons(), Reasons{});
    settings.setValue("quietWhileScreenLocked", true);
    quiet->recompute();
    EXPECT_EQ(quiet->reasons(), Reasons{QuietState::Reason::screenLocked});
    EXPECT_FALSE(quiet->sampling()) << "the lock follows its notices";
    quiet->screenLockNotice(false);
    EXPECT_EQ(quiet->reasons(), Reasons{});
}

TEST_F(QuietStateTest, TheFocusFileIsReadOnlyWhileItsSettingIsOn) {
    settings.setValue("quietWhileFocus", true);
    focusFile = R"({"data":[{"storeAssertionRecords":[{"id":1}]}]})";
    quiet->start();
    EXPECT_EQ(quiet->reasons(), Reasons{QuietState::Reason::focus});
    EXPECT_TRUE(quiet->focusReadable());
    settings.setValue("quietWhileFocus", false);
    focusFile.reset();
    quiet->recompute();
    EXPECT_EQ(quiet->reasons(), Reasons{});
    EXPECT_TRUE(quiet->focusReadable()) << "switching Focus off leaves readability as it was";
    quiet->probeFocusReadability();
    EXPECT_FALSE(quiet->focusReadable()) << "the settings page's probe reads anyway";
}

TEST_F(QuietStateTest, SharingNamesTheFirstKnownProgramAndClearsWhenOff) {
    settings.setValue("quietWhileScreenShared", true);
    running = {"us.zoom.xos", "org.gnome.Terminal", "com.loom.desktop"};
    quiet->start();
    EXPECT_EQ(quiet->sharingAppName(), "Loom");
    EXPECT_EQ(quiet->reasons(), Reasons{QuietState::Reason::screenShared});
    running = {"com.apple.screencaptureui"};
    quiet->recompute();
    EXPECT_EQ(quiet->sharingAppName(), "Screen Recording");
    settings.setValue("quietWhileScreenShared", false);
    quiet->recompute();
    EXPECT_EQ(quiet->sharingAppName(), std::nullopt);
    EXPECT_EQ(quiet->reasons(), Reasons{});
    EXPECT_EQ(QuietState::matchSharingApp({}), std::nullopt);
    EXPECT_EQ(QuietState::matchSharingApp({"us.zoom.xos", "com.loom.desktop"}), "Zoom")
        << "in the order given";
}

TEST(QuietStateFocus, TheAssertionsFileIsReadByItsThreeMembers) {
    struct Case {
        const char* text;
        QuietState::FocusReading reading;
    };
    for (const Case& testCase : std::vector<Case>{
             {R"({"header":{"version":9},"data":[{"storeAssertionRecords":[{}]}]})", {false, false}},
             {R"({"header":{"version":8},"data":[{"storeAssertionRecords":[{"a":1}]}]})", {true, true}},
             {R"({"header":{"version":"9"},"data":[{},{"storeAssertionRecords":[{}]}]})", {true, true}},
             {R"({"data":[{"storeAssertionRecords":[]},{}]})", {false, true}},
             {R"({"data":[]})", {false, true}},
             {R"({"data":[1]})", {false, false}},
             {R"({"data":{}})", {false, false}},
             {R"({"header":{}})", {false, false}},
             {R"({})", {false, false}},
             {R"([])", {false, false}},
             {"not json", {false, false}},
             {"", {false, false}},
         })
        EXPECT_EQ(QuietState::parseFocus(testCase.text), testCase.reading) << testCase.text;
}

} // namespace
} // namespace vidav
