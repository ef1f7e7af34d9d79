// The what's-new window over a recording window system: which closes record the usage-statistics disclosure
// and how often, a show while open, the notes loaded before showing, and the card's rows and buttons.
#include "Vidav/WhatsNew/WhatsNewWindowController.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/ChangelogLoader.h"
#include "Vidav/WhatsNew/WhatsNewCard.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

/// Keeps what the controller asks of the window system; a close closes at once, as the window would.
class WhatsNewDeskRecorder final : public DeskWindowHost {
public:
    explicit WhatsNewDeskRecorder(DeskWindowController& desk) : desk_(desk) {}
    void buildWindow(const DeskWindowLook& look) override { built.push_back(look); }
    void frontWindow() override { ++fronts; }
    void closeWindow() override { desk_.windowWillClose(); }
    std::optional<DeskRect> windowFrame() const override { return DeskRect{0, 0, 580, 380}; }
    void moveWindowFrame(double, double) override {}
    void setContentSize(DeskSize) override {}
    std::optional<DeskRect> windowScreenArea() const override { return DeskRect{0, 0, 1440, 900}; }
    std::optional<DeskRect> mainScreenArea() const override { return DeskRect{0, 0, 1440, 900}; }
    void presentAsRegularApplication() override {}
    bool titledWindowVisible() const override { return false; }
    void presentAsAccessoryApplication() override {}

    std::vector<DeskWindowLook> built;
    int fronts = 0;

private:
    DeskWindowController& desk_;
};

/// Counts the writes of each key.
class WhatsNewKeyWrites final : public SettingsBackend {
public:
    std::optional<JSONValue> storedValue(const std::string& key) const override {
        return inner.storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        ++writes[key];
        inner.setValue(key, std::move(value));
    }
    void removeValue(const std::string& key) override { inner.removeValue(key); }

    InMemorySettingsBackend inner;
    std::map<std::string, int> writes;
};

const WhatsNewEntry& shippedEntry(std::string_view version) {
    static std::map<std::string, WhatsNewEntry, std::less<>> entries;
    auto found = entries.find(version);
    if (found == entries.end())
        found = entries.emplace(std::string(version), *WhatsNewCatalog::shipped().entry(version)).first;
    return found->second;
}

class WhatsNewWindowTest : public ::testing::Test {
protected:
    WhatsNewWindowTest() {
        L10n::shared().setLanguage("en");
        controller.install(host, queue);
        controller.setLinks(
            {&settings, [this] { return allowsSending; },
             [this](std::function<void()> task) { background.push_back(std::move(task)); }, &queue,
             [this] { return ReleaseNotes::sectionForRunningBuild(notesFile.value_or(""), "1.3.1", "42"); },
             [this](const std::string& title) { titles.push_back(title); }});
    }
    ~WhatsNewWindowTest() override { controller.uninstall(); }

    int seenWrites() { return settings.writes[std::string(WhatsNewLaunch::disclosureSeenKey)]; }
    void closeAndSettle() {
        controller.dismiss();
        queue.runPending();
    }

    WhatsNewWindowController controller;
    WhatsNewDeskRecorder host{controller};
    ManualMainQueue queue;
    WhatsNewKeyWrites settings;
    bool allowsSending = true;
    std::vector<std::function<void()>> background;
    std::optional<std::string> notesFile;
    std::vector<std::string> titles;
};

TEST_F(WhatsNewWindowTest, OnlyAnOrdinaryCloseOfADisclosureRecordsItOnce) {
    controller.show(shippedEntry("1.2"));
    closeAndSettle();
    EXPECT_EQ(seenWrites(), 0) << "an entry without the switch records nothing";

    controller.show(shippedEntry("1.3.1"));
    controller.show(shippedEntry("1.3.1"));
    closeAndSettle();
    EXPECT_EQ(seenWrites(), 1) << "a second show while open arms nothing more";
    EXPECT_EQ(settings.value(std::string(WhatsNewLaunch::disclosureSeenKey)), JSONValue(true));

    controller.show(shippedEntry("1.3"));
    closeAndSettle();
    EXPECT_EQ(seenWrites(), 2) << "a new window arms anew";

    allowsSending = false;
    controller.show(shippedEntry("1.3.1"));
    closeAndSettle();
    EXPECT_EQ(seenWrites(), 2) << "a build that sends nothing keeps no bookkeeping";

    allowsSending = true;
    controller.show(shippedEntry("1.3.1"));
    controller.applicationWillTerminate();
    closeAndSettle();
    EXPECT_EQ(seenWrites(), 2) << "the quit's close is not an ordinary one";
}

TEST_F(WhatsNewWindowTest, AShowWhileOpenRetitlesWithoutRebuilding) {
    controller.show(shippedEntry("1.3"));
    controller.show(shippedEntry("1.3.1"));
    EXPECT_EQ(host.built.size(), 1u);
    EXPECT_EQ(host.fronts, 2);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"What's new in Quillmere 1.3", "What's new in Quillmere 1.3.1"}));
    EXPECT_EQ(controller.entry(), shippedEntry("1.3.1"));
    EXPECT_EQ(host.built.front().appearance, DeskAppearance::dark);
    EXPECT_EQ(host.built.front().contentSize, (DeskSize{580, 360}));
}

TEST_F(WhatsNewWindowTest, TheNotesAreThisBuildsSectionOnceLoaded) {
    notesFile = "## [v1.3.1-b42] 2025-06-02\n- Vodav\n";
    bool done = false;
    controller.loadReleaseNotes([&] { done = true; });
    EXPECT_FALSE(done);
    for (auto& task : std::exchange(background, {}))
        task();
    queue.runPending();
    EXPECT_TRUE(done);
    EXPECT_EQ(controller.releaseNotes(), "## [v1.3.1-b42] 2025-06-02\n- Vodav");

    notesFile = "## [v1.2-b1]\n- old\n";
    controller.loadReleaseNotes({});
    for (auto& task : std::exchange(background, {}))
        task();
    queue.runPending();
    EXPECT_EQ(controller.releaseNotes(), std::nullopt) << "no section for this build and none unreleased";
}

TEST_F(WhatsNewWindowTest, TheCardHasLinesBetweenRowsOnlyAndItsButtonsAsTheNotesAllow) {
    const L10n& l10n = L10n::shared();
    const WhatsNewCard three = WhatsNewCard::of(shippedEntry("1.2"), false, l10n);
    ASSERT_EQ(three.rows.size(), 3u);
    EXPECT_EQ(three.title, "What's new in Quillmere 1.2");
    EXPECT_EQ(three.rows[0].title, "Codex in the ChatGPT app");
    EXPECT_EQ((std::vector<bool>{three.rows[0].lineAbove, three.rows[1].lineAbove, three.rows[2].lineAbove}),
              (std::vector<bool>{false, true, true}));
    EXPECT_EQ(three.rows[0].paddingTop + three.rows[2].paddingBottom, 0);
    EXPECT_EQ(three.rows[1].paddingTop, 10);
    EXPECT_FALSE(three.showsUsageStatisticsSwitch);
    EXPECT_FALSE(three.hasReleaseNotes);
    EXPECT_EQ(three.doneButton, "Got it");

    const WhatsNewEntry single{"9.9", {{"hare", "a", "b"}}, true};
    const WhatsNewCard one = WhatsNewCard::of(
        single, true, l10n, [](std::string_view key) { return "<" + std::string(key) + ">"; });
    EXPECT_EQ(one.rows, (std::vector<WhatsNewCard::Row>{{"hare", "<a>", "<b>", false, 0, 0}}));
    EXPECT_TRUE(one.showsUsageStatisticsSwitch);
    EXPECT_TRUE(one.hasReleaseNotes);
    EXPECT_EQ(one.releaseNotesButton, "Release Notes");

    // Every key the shipped catalogue names has its English text.
    for (const auto& entry : WhatsNewCatalog::shipped().entries)
        for (const auto& highlight : entry.highlights)
            for (const auto& key : {highlight.titleKey, highlight.sentenceKey})
                EXPECT_NE(l10n[key], key);
}

} // namespace
} // namespace vidav
