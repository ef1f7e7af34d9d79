// The About page over a settings store: the updater's absence, the version line, the release-notes row's
// three states, the what's-new row's order of steps, and the help links built safely.
#include "Vidav/SettingsUI/AboutPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "Vidav/WhatsNew/WhatsNewShowing.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/WhatsNew/WhatsNewDecision.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

AboutLinks::Addresses aboutTestAddresses() {
    return {"https://quillmere.example", "https://example.org/~maker", "https://github.com/q/q/discussions",
            "https://github.com/q/q/issues/new", "mailto:help@quillmere.example"};
}

class RecordingUpdaterControls final : public UpdaterControls {
public:
    bool automaticallyChecksForUpdates() const override { return value; }
    void setAutomaticallyChecksForUpdates(bool checks) override { value = keepsWrites ? checks : value; }
    bool value = true;
    bool keepsWrites = true;
};

class AboutPageTest : public ::testing::Test {
protected:
    AboutPage::Services services(std::string version = "1.3.1", std::string build = "42") {
        AboutPage::Services result{l10n, settings, std::move(version), std::move(build)};
        result.usageStatistics = &statistics;
        result.addresses = aboutTestAddresses();
        result.background = [this](std::function<void()> task) { background.push_back(std::move(task)); };
        result.mainQueue = &mainQueue;
        result.readNotes = [this] { return notesFile; };
        result.whatsNew = &whatsNew;
        result.openURL = [this](const std::string& url) { opened.push_back(url); };
        return result;
    }

    void runBackground() {
        for (auto& task : std::exchange(background, {}))
            task();
        mainQueue.runPending();
    }

    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    ManualMainQueue mainQueue;
    UsageStatistics statistics{{&settings, &mainQueue, nullptr, {}, false}};
    std::vector<std::function<void()>> background;
    std::optional<std::string> notesFile;
    std::vector<std::string> steps;
    std::function<void()> pendingLoad;

    /// The what's-new window, writing down its steps and holding the notes' load until the test ends it.
    struct RecordingWhatsNew final : WhatsNewShowing {
        explicit RecordingWhatsNew(AboutPageTest& test) : test(test) {}
        AboutPageTest& test;

        void loadReleaseNotes(std::function<void()> done) override {
            test.steps.push_back("load");
            test.pendingLoad = std::move(done);
        }
        void show(const WhatsNewEntry& entry) override { test.steps.push_back("show " + entry.version); }
    };
    RecordingWhatsNew whatsNew{*this};
    std::vector<std::string> opened;
};

TEST_F(AboutPageTest, WithoutAnUpdaterItsControlsAreDisabledAndTheFooterSaysSo) {
    auto setup = services();
    setup.needsMoveNote = [] { return true; };
    AboutPage page(std::move(setup));
    EXPECT_FALSE(page.canCheckForUpdates());
    EXPECT_FALSE(page.autoCheckEnabled());
    EXPECT_FALSE(page.autoCheck());
    page.setAutoCheck(true);
    EXPECT_FALSE(page.autoCheck()) << "nothing holds the value without an updater";
    EXPECT_EQ(page.updatesFooter(), "This build cannot check for updates.")
        << "and no move note, even when due";
    page.checkForUpdates();
}

TEST_F(AboutPageTest, WithAnUpdaterTheToggleShowsWhatItKeeps) {
    RecordingUpdaterControls controls;
    int checks = 0;
    bool movable = false;
    auto setup = services();
    setup.updaterControls = [&] { return &controls; };
    setup.checkForUpdates = [&] { return std::function<void()>([&] { ++checks; }); };
    setup.needsMoveNote = [&] { return movable; };
    AboutPage page(std::move(setup));
    EXPECT_TRUE(page.canCheckForUpdates());
    page.checkForUpdates();
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(page.autoCheck());
    EXPECT_EQ(page.updatesFooter(), std::nullopt);
    movable = true;
    EXPECT_EQ(page.updatesFooter(), "Move Quillmere to your Applications folder to get updates.");
    controls.keepsWrites = false;
    page.setAutoCheck(false);
    EXPECT_TRUE(page.autoCheck()) << "the value read back after the write";
}

TEST_F(AboutPageTest, TheVersionLineFallsBackToTheBuildsDefaults) {
    EXPECT_EQ(AboutPage(services("1.0", "0")).versionLine(), "Version 1.0 (0)");
    EXPECT_EQ(AboutPage(services()).versionLine(), "Version 1.3.1 (42)");
}

TEST_F(AboutPageTest, TheReleaseNotesRowIsPlainWhileTheLookupRunsThenPresentOrNone) {
    notesFile = "## [v1.3-b40]\n- old\n## [Unreleased]\n- coming\n";
    AboutPage page(services());
    int changes = 0;
    page.setOnChange([&] { ++changes; });
    page.lookUpReleaseNotes();
    EXPECT_EQ(page.notesState(), AboutPage::NotesState::loading);
    runBackground();
    EXPECT_EQ(page.notesState(), AboutPage::NotesState::present);
    EXPECT_EQ(page.releaseNotes(), "## [Unreleased]\n- coming");
    EXPECT_EQ(changes, 1);

    notesFile = std::nullopt;
    page.lookUpReleaseNotes();
    EXPECT_EQ(page.notesState(), AboutPage::NotesState::present)
        << "a second lookup does not pass by loading";
    runBackground();
    EXPECT_EQ(page.notesState(), AboutPage::NotesState::none);

    // A lookup the hidden page no longer waits for, and one that outlives the page, land nowhere.
    notesFile = "## [Unreleased]\n- late\n";
    page.lookUpReleaseNotes();
    page.cancelLookup();
    runBackground();
    EXPECT_EQ(page.notesState(), AboutPage::NotesState::none);
    {
        AboutPage gone(services());
        gone.lookUpReleaseNotes();
    }
    runBackground();
}

TEST_F(AboutPageTest, TheWhatsNewRowSettlesClearsTheFlagAndShowsOnceTheNotesAreLoaded) {
    settings.setValue(std::string(WhatsNewMarkerStore::key), "1.3");
    settings.setValue(std::string(WhatsNewLaunch::disclosureReshowKey), true);
    AboutPage page(services("1.3.4", "50"));
    const auto entry = page.whatsNewEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, "1.3.1") << "the family's newest entry, older than the running version";
    page.openWhatsNew(*entry);
    EXPECT_EQ(steps, std::vector<std::string>{"load"});
    EXPECT_EQ(settings.storedValue(std::string(WhatsNewMarkerStore::key)), JSONValue("1.3"))
        << "nothing is settled before the notes are in";
    pendingLoad();
    EXPECT_EQ(steps, (std::vector<std::string>{"load", "show 1.3.1"}));
    EXPECT_EQ(settings.storedValue(std::string(WhatsNewMarkerStore::key)), JSONValue("1.3.4"));
    EXPECT_FALSE(settings.value(std::string(WhatsNewLaunch::disclosureReshowKey)));
    EXPECT_FALSE(AboutPage(services("1.4", "1")).whatsNewEntry()) << "a family without entries has no row";
}

TEST_F(AboutPageTest, TheUsageSwitchPassesThroughTheService) {
    AboutPage page(services());
    EXPECT_FALSE(page.shareUsageStatistics());
    page.setShareUsageStatistics(true);
    EXPECT_TRUE(page.shareUsageStatistics());
    settings.setValue(std::string(UsageStatistics::idKey), "abc");
    page.setShareUsageStatistics(false);
    EXPECT_FALSE(settings.value(std::string(UsageStatistics::idKey))) << "off forgets the report's id";
}

class SilentTransport final : public UsageStatisticsTransport {
public:
    CancelHandle post(std::string, Completion) override { return {}; }
};

TEST_F(AboutPageTest, TheUsageSwitchShowsOnlyInABuildWithAnAddressAndTheFootnoteSaysWhich) {
    const AboutPage without(services());
    EXPECT_FALSE(without.offersUsageStatistics());
    EXPECT_EQ(without.usageStatisticsFootnote(), "This build sends no usage statistics.");

    UsageStatistics addressed{{&settings, &mainQueue, std::make_shared<SilentTransport>(), {}, false}};
    auto setup = services();
    setup.usageStatistics = &addressed;
    const AboutPage with(std::move(setup));
    EXPECT_TRUE(with.offersUsageStatistics());
    EXPECT_EQ(with.usageStatisticsFootnote(), l10n["about_share_usage_stats_desc"]);
}

std::string pythonQuoted(const std::string& text) {
    const CapturedRun run = runCaptured(
        {"/usr/bin/python3",
         {"-c", "import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe='()'), end='')", text},
         environmentWith({})},
        20);
    EXPECT_EQ(run.status, 0) << run.standardError;
    return run.standardOutput;
}

TEST_F(AboutPageTest, TheLinksArePercentEncodedAsPythonQuotes) {
    AboutPage page(services());
    const auto rows = page.helpRows();
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"website", "creator", "community", "bugReport", "feedback",
                                             "support"}));
    EXPECT_EQ(rows[3].url, "https://github.com/q/q/issues/new?template=bug_report.yml&version=1.3.1%20(42)");
    EXPECT_EQ(rows[4].url, "mailto:help@quillmere.example?subject=Quillmere%201.3.1%20(42)%20feedback");
    EXPECT_EQ(rows[5].url, "mailto:help@quillmere.example");
    EXPECT_EQ(rows[1].trailing, "The Quillmere developers");

    for (const std::string text :
         {"1.3.1 (42)", "Quillmere 1.3.1 (42) feedback", "a&b=c?d#e/f+g%h", "naïve ✓", "line\nbreak"})
        EXPECT_EQ(AboutLinks::queryComponent(text), pythonQuoted(text)) << text;
    EXPECT_EQ(AboutLinks::mailURL(aboutTestAddresses(), "x&body=evil", "b c"),
              "mailto:help@quillmere.example?subject=x%26body%3Devil&body=b%20c")
        << "a subject cannot add a query item";
    EXPECT_EQ(AboutLinks::bugReportURL({.newIssue = "https://x.org/new?template=other#top"}, "1", "2"),
              "https://x.org/new?template=bug_report.yml&version=1%20(2)");

    page.open(rows[3].url);
    page.open("file:///etc/passwd");
    EXPECT_EQ(opened, std::vector<std::string>{rows[3].url}) << "only the page's own links open";
}

TEST_F(AboutPageTest, ARowWhoseAddressDoesNotParseIsLeftOut) {
    struct AddressCase {
        AboutLinks::Addresses addresses;
        std::vector<std::string> ids;
    };
    const std::vector<AddressCase> cases = {
        {{}, {}},
        {{"javascript:alert(1)", "https://", "ftp://x.org", "https://x.org/new issue", "mailto:a@b"}, {}},
        {{"https://a.org", "file:///home", "https://b.org\n", "http://c.org/new",
          "mailto:x@y.org?cc=z@w.org"},
         {"website", "bugReport"}},
        {{"", "", "https://d.org", "", "help@q.example"}, {"community", "feedback", "support"}},
    };
    for (const auto& item : cases) {
        auto setup = services();
        setup.addresses = item.addresses;
        std::vector<std::string> ids;
        for (const auto& row : AboutPage(std::move(setup)).helpRows())
            ids.push_back(row.id);
        EXPECT_EQ(ids, item.ids) << item.addresses.website;
    }
}

} // namespace
} // namespace vidav
