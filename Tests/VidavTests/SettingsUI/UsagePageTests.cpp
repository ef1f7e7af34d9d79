// The Usage page's model over a settings store, the English tables and a fixed clock: the sections split by
// provider, the titles and captions of each account, the notes under the switches, the bridge switch over
// recording status-line operations, and the limits timer of the real usage scheduler while the page shows.
#include "Vidav/SettingsUI/UsagePage.h"

#include "TestClock.h"
#include "TestSupport.h"
#include "Vidav/AccountUsage/UsageScheduler.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/SessionList/EnglishPanelStrings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;

AccountMeter usageMeter(MeterProvider provider, std::string key) {
    AccountMeter meter;
    meter.provider = provider;
    meter.accountKey = std::move(key);
    return meter;
}

RateWindow usageWindow(std::int64_t used, TimePoint resetsAt) {
    return RateWindow{used, resetsAt, 300};
}

class UsagePageTest : public ::testing::Test {
protected:
    UsagePage::Services services() {
        UsagePage::Services made{l10n,          settings, strings, [this] { return meters; },
                                 clock.clock(), links,    {}};
        made.statusLines.install = [this] {
            ++installs;
            return installFailures;
        };
        made.statusLines.uninstall = [this] { return std::vector<StatusLineInstallFailure>{}; };
        made.statusLines.chainNewFolders = [this] {
            ++chains;
            return std::vector<StatusLineInstallFailure>{};
        };
        made.statusLines.foldersWithoutStatusLine = [this] { return withoutStatusLine; };
        return made;
    }
    /// The links as the launch makes them, over the real scheduler with the zidize collapsed.
    void linkScheduler() {
        links.refreshClaudeUsageIfStale = [this] {
            ++scansAsked;
            scheduler.refreshClaudeUsageIfStale();
        };
        links.refreshLimitsIfDue = [this](bool force) { scheduler.refreshLimitsIfDue(force); };
        links.usagePageVisible = [this] { return scheduler.usagePageVisible(); };
        links.setUsagePageVisible = [this](bool visible) {
            scheduler.setUsagePageVisible(visible);
            scheduler.updateLimitsTimer(false);
        };
        links.restartDiscoveryWatcher = [this] { ++watcherRestarts; };
    }

    struct OwnDefaults {
        OwnDefaults() { SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>()); }
        ~OwnDefaults() { SettingsStore::setDefaultsOverride(nullptr); }
    } ownDefaults;
    testing::TestClock clock{sys_days{year{2026} / 12 / 17} + hours(12)};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    EnglishPanelStrings strings;
    std::vector<AccountMeter> meters;
    UsagePageLinks links;
    std::vector<StatusLineInstallFailure> installFailures;
    std::vector<std::string> withoutStatusLine;
    int installs = 0;
    int chains = 0;
    int scansAsked = 0;
    int watcherRestarts = 0;
    std::vector<UsageScheduler::Done> scans;
    int limitRefreshes = 0;
    UsageScheduler scheduler{
        clock.clock(), queue, settings,
        UsageScheduler::Work{[this](UsageScheduler::Done done) { scans.push_back(done); },
                             [this](bool, UsageScheduler::Done) { ++limitRefreshes; }}};
};

TEST_F(UsagePageTest, SectionsSplitByProviderWithWholeTitles) {
    AccountMeter mail = usageMeter(MeterProvider::claude, "a");
    mail.email = "first.last@example.com";
    AccountMeter signedOut = usageMeter(MeterProvider::claude, "b");
    signedOut.isSignedOut = true;
    const AccountMeter unnamed = usageMeter(MeterProvider::claude, "c");
    const AccountMeter codexOne = usageMeter(MeterProvider::codex, "/home/u/.codex");
    const AccountMeter codexTwo = usageMeter(MeterProvider::codex, "/home/u/.codex-work");

    UsagePage page(services(), nullptr);
    const auto headers = [&] {
        std::vector<std::string> shown;
        for (const UsageSection& section : page.sections())
            shown.push_back((section.header ? *section.header : "[" + *section.groupTitle + "]") +
                            (section.rows ? "+rows" : "") + (section.footnote ? "+note" : ""));
        return shown;
    };
    meters = {codexOne, mail, signedOut, unnamed};
    EXPECT_EQ(headers(), (std::vector<std::string>{"first.last@example.com+rows", "Signed out+rows",
                                                   "Unnamed config+rows", "[Codex]+rows+note"}));
    EXPECT_EQ(page.sections().back().footnote,
              "Codex writes its limits into its own session files. Nothing to turn on.");

    meters = {codexOne, codexTwo};
    const std::vector<std::string> two = headers();
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0], "[Codex]+note");
    EXPECT_EQ(two[1], page.accountLabel(codexOne) + "+rows");
    EXPECT_EQ(two[2], page.accountLabel(codexTwo) + "+rows");
    EXPECT_NE(two[1], two[2]);
    EXPECT_EQ(page.sections()[1].provider, MeterProvider::codex);
}

TEST_F(UsagePageTest, AccountRowsFollowWhatTheMeterHolds) {
    UsagePage page(services(), nullptr);
    const TimePoint now = clock.now();
    AccountMeter claude = usageMeter(MeterProvider::claude, "a");
    const AccountMeter codex = usageMeter(MeterProvider::codex, "/c");

    // No windows at all, or windows that hold neither: the caption by provider and bridge state.
    EXPECT_EQ(page.accountRows(claude).limitsAbsent, "Turn on «Read usage from Claude Code's status line» to "
                                                     "see the 5-hour and weekly meters.");
    claude.windows = RateWindows{};
    EXPECT_TRUE(page.accountRows(claude).windows.empty());
    settings.setValue("usageBridgeEnabled", true);
    EXPECT_EQ(page.accountRows(claude).limitsAbsent,
              "No limits yet. Claude Code sends them on Pro and Max plans while a session runs.");
    EXPECT_EQ(page.accountRows(codex).limitsAbsent, "No limit reported yet.");
    settings.setValue("usageBridgeEnabled", false);
    EXPECT_EQ(page.accountRows(codex).limitsAbsent, "No limit reported yet.");

    // A week-only meter shows the week row alone; the numbers pass through unclamped.
    claude.windows->sevenDay = usageWindow(42, now + hours(50));
    UsageAccountRows rows = page.accountRows(claude);
    EXPECT_EQ(rows.limitsAbsent, std::nullopt);
    ASSERT_EQ(rows.windows.size(), 1u);
    EXPECT_EQ(rows.windows[0].label, "week");
    EXPECT_EQ(rows.windows[0].percentText, "42%");
    EXPECT_EQ(rows.windows[0].resetText, "in 2 days");
    claude.windows->fiveHour = usageWindow(130, now + minutes(90));
    rows = page.accountRows(claude);
    ASSERT_EQ(rows.windows.size(), 2u);
    EXPECT_EQ(rows.windows[0].label, "5h");
    EXPECT_EQ(rows.windows[0].percent, 130);
    EXPECT_EQ(rows.windows[0].resetText, "in 1 hour");

    // Tokens only when they were counted; the plan only when it has a name.
    EXPECT_EQ(rows.fiveHourTokens, std::nullopt);
    EXPECT_EQ(rows.plan, std::nullopt);
    claude.tokensCounted = true;
    claude.fiveHourTokens.inputTokens = 12'300;
    claude.fiveHourTokens.outputTokens = 450;
    claude.tierLabel = "";
    EXPECT_EQ(page.accountRows(claude).plan, std::nullopt);
    claude.tierLabel = "Max 5×";
    rows = page.accountRows(claude);
    EXPECT_EQ(rows.plan, "Max 5×");
    ASSERT_TRUE(rows.fiveHourTokens);
    EXPECT_NE(rows.fiveHourTokens->find(" / "), std::string::npos);
    EXPECT_TRUE(rows.todayTokens);

    // The age caption from just past half an hour; a reading in the future or never taken has none.
    struct AgeCase {
        std::optional<TimePoint> fetchedAt;
        bool shows;
    };
    for (const AgeCase& c : {AgeCase{now - seconds(1801), true}, AgeCase{now - seconds(1800), false},
                             AgeCase{now + hours(1), false}, AgeCase{std::nullopt, false}}) {
        claude.fetchedAt = c.fetchedAt;
        const std::optional<std::string> caption = page.accountRows(claude).dataAsOf;
        EXPECT_EQ(caption.has_value(), c.shows);
        if (caption) {
            EXPECT_EQ(*caption, "Read 30 m ago — refreshes while a session for this account is active.");
        }
    }
}

TEST_F(UsagePageTest, NotesUnderTheSwitches) {
    UsagePage page(services(), nullptr);
    page.appeared();
    EXPECT_EQ(page.noAccountsNote(), "No Claude sessions found on this computer yet.");
    settings.setValue("showUsageStats", false);
    EXPECT_EQ(page.noAccountsNote(), "Usage meters are off, so this computer was not scanned.");
    meters = {usageMeter(MeterProvider::codex, "/c")};
    EXPECT_TRUE(page.noAccountsNote());
    meters.push_back(usageMeter(MeterProvider::claude, "a"));
    EXPECT_EQ(page.noAccountsNote(), std::nullopt);

    EXPECT_TRUE(page.claudeEnabled());
    settings.setValue("cli_enabled_claude", false);
    EXPECT_FALSE(page.claudeEnabled());

    EXPECT_EQ(page.statusLineNote(), std::nullopt);
    withoutStatusLine = {"/h/.claude"};
    page.appeared();
    EXPECT_EQ(page.statusLineNote(),
              "No status line in Claude Code yet — turning this on adds an empty one and "
              "hides the tips under its prompt.");
    settings.setValue("usageBridgeEnabled", true);
    EXPECT_EQ(page.statusLineNote(),
              "Quillmere added an empty status line to Claude Code's settings so it can read the usage.");
}

TEST_F(UsagePageTest, TheBridgeSwitchGoesThroughTheConsentAndRestartsTheWatcher) {
    linkScheduler();
    int changes = 0;
    UsagePage page(services(), [&] { ++changes; });

    installFailures = {{StatusLineInstallFailure::Kind::unparseable, "/h/.claude"}};
    page.setUsageBridgeEnabled(true);
    EXPECT_FALSE(page.usageBridgeEnabled());
    EXPECT_EQ(page.failureNote(),
              "Couldn't edit Claude Code's settings — the file is not valid JSON. Fix it and try again.");
    EXPECT_EQ(settings.boolean("usageBridgeOfferDone"), true);
    EXPECT_EQ(watcherRestarts, 1);

    installFailures = {{StatusLineInstallFailure::Kind::addedEmptyStatusLine, "/h/.claude"}};
    page.setUsageBridgeEnabled(true);
    EXPECT_TRUE(page.usageBridgeEnabled());
    EXPECT_EQ(page.failureNote(), std::nullopt);
    EXPECT_EQ(watcherRestarts, 2);
    EXPECT_GT(changes, 0);

    // Showing the page with the bridge on chains new folders and restarts the watcher once more.
    page.appeared();
    EXPECT_EQ(chains, 1);
    EXPECT_EQ(watcherRestarts, 3);
    page.setUsageBridgeEnabled(false);
    EXPECT_FALSE(page.usageBridgeEnabled());
    EXPECT_EQ(watcherRestarts, 4);
    EXPECT_EQ(installs, 2);
}

TEST_F(UsagePageTest, ShowingThePageRunsTheLimitsTimerUntilItLeaves) {
    linkScheduler();
    {
        UsagePage page(services(), nullptr);
        page.appeared();
        EXPECT_TRUE(scheduler.usagePageVisible());
        EXPECT_TRUE(scheduler.limitsTimerRunning());
        EXPECT_EQ(scansAsked, 1);
        // The limits are asked once the first scan has landed.
        ASSERT_EQ(scans.size(), 1u);
        scans.back()([] {});
        queue.runPending();
        const int refreshesBefore = limitRefreshes;

        // A second view of the page while the first shows asks only for the scan.
        UsagePage second(services(), nullptr);
        second.appeared();
        EXPECT_EQ(scansAsked, 2);
        EXPECT_EQ(limitRefreshes, refreshesBefore);
        EXPECT_TRUE(scheduler.limitsTimerRunning());

        page.disappeared();
        EXPECT_FALSE(scheduler.usagePageVisible());
        EXPECT_FALSE(scheduler.limitsTimerRunning());
    }
    EXPECT_FALSE(scheduler.limitsTimerRunning());

    // Switching the meters on asks for a scan; switching them off, or the page's start, does not.
    settings.setValue("showUsageStats", false);
    UsagePage page(services(), nullptr);
    const int before = scansAsked;
    settings.setValue("showUsageStats", false);
    EXPECT_EQ(scansAsked, before);
    settings.setValue("showUsageStats", true);
    EXPECT_EQ(scansAsked, before + 1);
}

TEST_F(UsagePageTest, NewMetersRedrawThePageUntilItGoes) {
    std::function<void()> told;
    bool stopped = false;
    links.observeMeters = [&](std::function<void()> onChange) -> std::function<void()> {
        told = std::move(onChange);
        return [&] { stopped = true; };
    };
    {
        int changes = 0;
        UsagePage page(services(), [&] { ++changes; });
        ASSERT_TRUE(told);
        told();
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(stopped);
    }
    EXPECT_TRUE(stopped);
}

TEST_F(UsagePageTest, WithoutTheApplicationThePageIsASwitchboard) {
    UsagePage page(services(), nullptr);
    page.appeared();
    page.disappeared();
    page.setShowAccountTag(false);
    EXPECT_FALSE(page.showAccountTag());
    EXPECT_TRUE(page.showUsageStats());
    EXPECT_TRUE(page.sections().empty());
    EXPECT_FALSE(scheduler.limitsTimerRunning());
}

} // namespace
} // namespace vidav
