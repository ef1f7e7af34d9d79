// The Notifications page over a settings store and the real quiet state (its clock, Focus file, screencasts
// and running programs the test's): a fresh installation, the reminder rows with stored values no option
// offers, the completion style from the older switch, the quiet-hours fields, the reasons' line in their
// declared order, the do-not-disturb and screencast notes, and the quiet state asked afresh on arrival and
// after each quiet switch.
#include "Vidav/SettingsUI/NotificationsPage.h"

#include "TestSupport.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using QuietReason = QuietState::Reason;

class NotificationsPageTest : public ::testing::Test {
protected:
    NotificationsPageTest() {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        SettingsManager::registerDefaults(settings);
        QuietState::Services services;
        services.clock = [this] { return now; };
        services.readFile = [this](const std::filesystem::path&) {
            ++focusReads;
            return focusFile;
        };
        services.readScreenCast = [this] {
            ++castReads;
            return cast;
        };
        services.runningAppIds = [] { return std::vector<std::string>{}; };
        services.focusAssertionsPath = "/nowhere/Assertions.json";
        quiet = std::make_unique<QuietState>(queue, settings, std::move(services));
        quiet->start();
        page = make();
    }
    ~NotificationsPageTest() override { page.reset(); }

    std::unique_ptr<NotificationsPage> make() {
        auto made = std::make_unique<NotificationsPage>(
            NotificationsPage::Services{l10n, settings, quiet.get(), [this] { return now; }});
        made->setOnChange([this] { ++changes; });
        return made;
    }
    std::vector<std::string> reminderTitles() const {
        std::vector<std::string> titles;
        for (const auto& option : page->reminderOptions())
            titles.push_back(option.title);
        return titles;
    }

    struct ZoneReset {
        ~ZoneReset() { ::tzset(); }
    } zoneReset;
    /// The language a test picks is stored in a store of the test's own, not the process's.
    struct OwnLanguageStore {
        OwnLanguageStore() {
            SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
        }
        ~OwnLanguageStore() { SettingsStore::setDefaultsOverride(nullptr); }
    } ownLanguageStore;
    testing::ScopedVariable timeZone{"TZ"};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 29} + 12h + 34min;
    std::optional<std::string> focusFile;
    int focusReads = 0;
    QuietState::SourceReading cast;
    int castReads = 0;
    std::unique_ptr<QuietState> quiet;
    int changes = 0;
    std::unique_ptr<NotificationsPage> page;
};

TEST_F(NotificationsPageTest, AFreshInstallationShowsTheDefaults) {
    EXPECT_TRUE(page->isOn("smartSuppress"));
    EXPECT_TRUE(page->isOn("autoOpenOnQuestion"));
    EXPECT_EQ(page->completionTitles().at(static_cast<std::size_t>(page->completionIndex())),
              "Open the panel for 5 seconds");
    EXPECT_EQ(reminderTitles().at(static_cast<std::size_t>(page->reminderIndex())), "Off");
    EXPECT_FALSE(page->showsReminderInclude());
    EXPECT_FALSE(page->showsQuietHoursTimes());
    for (const char* scene : {"quietWhileFocus", "quietWhileScreenLocked", "quietWhileScreenShared"})
        EXPECT_FALSE(page->isOn(scene)) << scene;
    EXPECT_EQ(page->quietNow(), std::nullopt);
}

TEST_F(NotificationsPageTest, TheReminderRowsFollowTheStoredDelay) {
    EXPECT_EQ(reminderTitles(),
              (std::vector<std::string>{"Off", "5 min", "10 min", "15 min", "30 min", "60 min"}));
    page->chooseReminder(10);
    EXPECT_EQ(settings.storedValue("reminderDelayMinutes"), JSONValue(10));
    EXPECT_EQ(page->reminderIndex(), 2);
    EXPECT_TRUE(page->showsReminderInclude());
    EXPECT_TRUE(page->isOn("reminderIncludeNeedsYou"));
    EXPECT_FALSE(page->isOn("reminderIncludeCompleted"));
    page->setOn("reminderIncludeCompleted", true);

    page->chooseReminder(0);
    EXPECT_EQ(settings.storedValue("reminderDelayMinutes"), JSONValue(0));
    EXPECT_FALSE(page->showsReminderInclude());
    EXPECT_EQ(settings.storedValue("reminderIncludeCompleted"), JSONValue(true)) << "kept while hidden";

    struct Case {
        JSONValue stored;
        int index;
        bool include;
    };
    for (const Case& each : {Case{7, -1, true}, Case{-1, -1, false}, Case{60, 5, true}}) {
        settings.setValue("reminderDelayMinutes", each.stored);
        EXPECT_EQ(page->reminderIndex(), each.index) << each.stored.dump();
        EXPECT_EQ(page->showsReminderInclude(), each.include) << each.stored.dump();
    }
    EXPECT_EQ(settings.storedValue("reminderDelayMinutes"), JSONValue(60));
    page->chooseReminder(7);
    EXPECT_EQ(settings.storedValue("reminderDelayMinutes"), JSONValue(60)) << "no option, no write";

    l10n.setLanguage("de");
    EXPECT_EQ(reminderTitles().at(1), "5 Min.");
}

TEST_F(NotificationsPageTest, TheCompletionStyleComesFromTheOlderSwitchAndAPickLeavesIt) {
    struct Case {
        std::optional<JSONValue> style;
        std::optional<bool> legacy;
        const char* shown;
    };
    const Case cases[] = {
        {std::nullopt, false, "Do nothing"},
        {std::nullopt, true, "Open the panel for 5 seconds"},
        {JSONValue("glance"), false, "Show a dot on the zidize"},
        {JSONValue("sparkle"), false, "Do nothing"},
        {JSONValue("sparkle"), std::nullopt, "Open the panel for 5 seconds"},
        {JSONValue(3), std::nullopt, "Open the panel for 5 seconds"},
    };
    for (const Case& each : cases) {
        settings.removeValue("completionNotificationStyle");
        settings.removeValue("autoExpandOnCompletion");
        if (each.style)
            settings.setValue("completionNotificationStyle", *each.style);
        if (each.legacy)
            settings.setValue("autoExpandOnCompletion", *each.legacy);
        page = make();
        EXPECT_EQ(page->completionTitles().at(static_cast<std::size_t>(page->completionIndex())), each.shown)
            << (each.style ? each.style->dump() : "none");
    }

    // With only the older switch off, a pick of the dot stores it and leaves the older switch.
    settings.removeValue("completionNotificationStyle");
    settings.setValue("autoExpandOnCompletion", false);
    page = make();
    page->chooseCompletion(1);
    EXPECT_EQ(settings.storedValue("completionNotificationStyle"), JSONValue("glance"));
    EXPECT_EQ(settings.storedValue("autoExpandOnCompletion"), JSONValue(false));
    EXPECT_EQ(CompletionChannel::completionStyle(settings), CompletionChannel::CompletionStyle::glance);
    // The page keeps its own state: a write elsewhere does not move the picker.
    settings.setValue("completionNotificationStyle", "off");
    EXPECT_EQ(page->completionIndex(), 1);
}

TEST_F(NotificationsPageTest, QuietHoursFieldsReadAndWriteMinutesAfterMidnight) {
    EXPECT_EQ(page->time("quietHoursStart"), (NotificationsPage::TimeOfDay{22, 0}));
    EXPECT_EQ(page->time("quietHoursEnd"), (NotificationsPage::TimeOfDay{8, 0}));
    page->setTime("quietHoursEnd", {7, 45});
    EXPECT_EQ(settings.storedValue("quietHoursEnd"), JSONValue(465));
    page->setTime("quietHoursStart", {7, 45});
    EXPECT_EQ(settings.storedValue("quietHoursStart"), JSONValue(465)) << "start equal to end is accepted";

    // Minutes that name no time of day show the time now and write nothing.
    for (const int stored : {-5, 1440, 100000}) {
        settings.setValue("quietHoursStart", stored);
        EXPECT_EQ(page->time("quietHoursStart"), (NotificationsPage::TimeOfDay{12, 34})) << stored;
        EXPECT_EQ(settings.storedValue("quietHoursStart"), JSONValue(stored));
    }
    page->setTime("soundVolume", {1, 2});
    EXPECT_FALSE(settings.storedValue("soundVolume"));
}

TEST_F(NotificationsPageTest, TheQuietLineNamesTheReasonsInTheirDeclaredOrder) {
    using Reasons = std::set<QuietReason>;
    EXPECT_EQ(NotificationsPage::quietReasonList(
                  Reasons{QuietReason::screenShared, QuietReason::focus, QuietReason::hours}, l10n),
              "quiet hours \u00B7 do not disturb is on \u00B7 the screen is shared");
    EXPECT_EQ(NotificationsPage::quietReasonList(Reasons{QuietReason::screenLocked}, l10n),
              "the screen is locked");
    EXPECT_EQ(NotificationsPage::quietReasonList({}, l10n), "");

    // The real quiet state: a Focus first, then quiet hours; the line still names the hours first.
    focusFile = R"({"data":[{"storeAssertionRecords":[{"assertionDetails":{}}]}]})";
    page->setOn("quietWhileFocus", true);
    EXPECT_EQ(page->quietNow(), "Quiet right now \u2014 do not disturb is on");
    now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 29} + 23h;
    const int before = changes;
    page->setOn("quietHoursEnabled", true);
    EXPECT_GT(changes, before) << "the page hears the quiet state";
    EXPECT_EQ(page->quietNow(), "Quiet right now \u2014 quiet hours \u00B7 do not disturb is on");
    EXPECT_TRUE(page->showsQuietHoursTimes());

    // Each quiet switch recomputes at once, with no queue turn.
    page->setOn("quietHoursEnabled", false);
    page->setOn("quietWhileFocus", false);
    EXPECT_EQ(page->quietNow(), std::nullopt);
}

TEST_F(NotificationsPageTest, ArrivingReadsTheDoNotDisturbSourceWhateverItsSwitchSays) {
    // No file: the note shows with the switch off, and the switch still stores.
    page->appeared();
    EXPECT_TRUE(page->showsFocusAccessNote());
    EXPECT_FALSE(page->isOn("quietWhileFocus"));
    // The note says what the switch does as it stands: off, that turning it on would not quiet anything;
    // on, that sound stays on.
    EXPECT_EQ(page->focusAccessNote(),
              "This desktop's do-not-disturb state cannot be read: turning this on would not quiet sound.");
    page->setOn("quietWhileFocus", true);
    EXPECT_EQ(page->focusAccessNote(),
              "This desktop's do-not-disturb state cannot be read. Without it, sound stays on.");
    page->setOn("quietWhileFocus", false);
    const int reads = focusReads;
    focusFile = R"({"data":[]})";
    page->appeared();
    EXPECT_EQ(focusReads, reads + 1) << "read on arrival though the switch is off";
    EXPECT_FALSE(page->showsFocusAccessNote());

    // Arriving also recomputes: quiet hours that began while the page was away show at once.
    settings.setValue("quietHoursEnabled", true);
    now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 29} + 23h;
    EXPECT_EQ(page->quietNow(), std::nullopt) << "nothing recomputed yet";
    page->appeared();
    EXPECT_EQ(page->quietNow(), "Quiet right now \u2014 quiet hours");

    l10n.setLanguage("de");
    EXPECT_EQ(page->quietNow(), "Gerade stumm \u2014 Ruhezeit");
}

TEST_F(NotificationsPageTest, ArrivingReadsTheScreencastsAndTheNoteSaysWhetherTheyAreSeen) {
    // Unreadable: the note says only the programs are seen, with the switch off, which reads nothing else.
    page->appeared();
    EXPECT_EQ(page->screenSharedNote(), l10n["quiet_while_screen_shared_guess_only"]);
    EXPECT_NE(page->screenSharedNote(), l10n["quiet_while_screen_shared_desc"]);
    cast = {false, true};
    const int reads = castReads;
    const int before = changes;
    page->appeared();
    EXPECT_EQ(castReads, reads + 1) << "read on arrival though the switch is off";
    EXPECT_GT(changes, before) << "the page hears the readability";
    EXPECT_EQ(page->screenSharedNote(), l10n["quiet_while_screen_shared_desc"]);

    // A screencast with the switch on: the screen is shared, with no sharing program running.
    cast = {true, true};
    page->setOn("quietWhileScreenShared", true);
    EXPECT_EQ(page->quietNow(), "Quiet right now \u2014 the screen is shared");
    cast = {false, false};
    quiet->recompute();
    EXPECT_EQ(page->quietNow(), std::nullopt);
    EXPECT_EQ(page->screenSharedNote(), l10n["quiet_while_screen_shared_guess_only"]);
}

TEST(NotificationsPageWithoutQuietStateTest, StoresItsSwitchesAndShowsTheNote) {
    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    NotificationsPage page({l10n, settings});
    page.appeared();
    page.setOn("quietWhileScreenLocked", true);
    EXPECT_EQ(settings.storedValue("quietWhileScreenLocked"), JSONValue(true));
    EXPECT_TRUE(page.showsFocusAccessNote());
    EXPECT_EQ(page.screenSharedNote(), l10n["quiet_while_screen_shared_guess_only"]);
    EXPECT_EQ(page.quietNow(), std::nullopt);
}

} // namespace
} // namespace vidav
