#include "Vidav/L10n/L10nPanelStrings.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vidav {
namespace {

class L10nPanelStringsTests : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
        L10n::shared().setLanguage("en");
    }
    void TearDown() override {
        L10n::shared().setLanguage("system");
        SettingsStore::setDefaultsOverride(nullptr);
    }

    L10nPanelStrings strings;
};

TEST_F(L10nPanelStringsTests, CountedPhrasesChooseTheFormByCount) {
    const struct {
        std::string actual;
        const char* expected;
    } cases[] = {
        {strings.sessionCount(0), "0 sessions"},
        {strings.sessionCount(1), "1 session"},
        {strings.sessionCount(2), "2 sessions"},
        {strings.sessionCount(1000), "1000 sessions"}, // no grouping separator
        {strings.needsYouPill("3", true), "3 NEED YOU"},
        {strings.needsYouPill("3", false), "3 NEEDS YOU"}, // the flag decides, not the count text
        {strings.needsYouPill("1", true), "1 NEED YOU"},
        {strings.workingPill(4), "4 working"},
        {strings.subagentsSpoken(1, 0), "1 subagent, 0 active"},
        {strings.subagentsSpoken(4, 2), "4 subagents, 2 active"},
        {strings.subagentsSpoken(0, 0), "0 subagents, 0 active"},
        {strings.collapseTerm(PanelTerm::atLimit, 2), "2 at limit"},
        {strings.collapseTerm(PanelTerm::parked, 1), "1 priority"},
        {strings.timeInBucket(StatusBucket::needsYou, "5 m"), "waiting 5 m"},
        {strings.timeInBucket(StatusBucket::idle, "2 h"), "backlog 2 h"},
        {strings.sessionAge("3 m", "1 h"), "in this state 3 m · started 1 h ago"},
        {strings.virareToolSpoken("Bash"), "waiting on Bash"},
        {strings.meterTokenLine("Opus", "1k", "2k", "3k", "4k"),
         "Opus: in 1k · out 2k · cache write 3k · cache read 4k"},
        {strings.meterAgeMinutes(5), "5 m"},
        {strings.meterResets5h("14:00"), "5h resets 14:00"},
        {strings.meterDateLocale(), "en_US_POSIX"},
        {strings.jumpHelperNotFound("tmux"), "Could not find the tmux command. Quillmere looks in "
                                             "/opt/homebrew/bin, /usr/local/bin and /usr/bin; if tmux "
                                             "is installed elsewhere, link it into one of those."},
        {strings.jumpPaneHeldElsewhere("%3", "/src/app"),
         "Pane %3 is held by another session, in the folder /src/app. Resume this session from its own "
         "folder to jump "
         "to it."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST_F(L10nPanelStringsTests, FilterChipsGiveLabelHelpMeaningAndTooltip) {
    EXPECT_EQ(strings.filterChipLabel(PanelTerm::atLimit), "At limit");
    EXPECT_EQ(strings.filterChipHelp(PanelTerm::pending, true), "Hide pending sessions");
    EXPECT_EQ(strings.filterChipHelp(PanelTerm::pending, false), "Show pending sessions");
    EXPECT_EQ(strings.filterChipHelp(PanelTerm::idle, true), "Hide backlog sessions");

    // done has no meaning: its tooltip is the help alone and its label stands alone.
    EXPECT_EQ(L10nPanelStrings::filterChipMeaning(PanelTerm::done), std::nullopt);
    EXPECT_EQ(L10nPanelStrings::filterChipTooltip(PanelTerm::done, true), "Hide done sessions");
    EXPECT_EQ(L10nPanelStrings::filterChipAccessibleLabel(PanelTerm::done), "Done");
    // working has one: meaning first, a line break, then the help.
    EXPECT_EQ(L10nPanelStrings::filterChipTooltip(PanelTerm::working, false),
              "The agent is working\nShow working sessions");
    EXPECT_EQ(L10nPanelStrings::filterChipAccessibleLabel(PanelTerm::working),
              "Working. The agent is working");
    for (const PanelTerm term : {PanelTerm::parked, PanelTerm::atLimit})
        EXPECT_EQ(L10nPanelStrings::filterChipMeaning(term), std::nullopt) << rawValue(term);
}

TEST_F(L10nPanelStringsTests, EveryPhraseFollowsTheCurrentLanguage) {
    const std::string englishTooltip = L10nPanelStrings::filterChipTooltip(PanelTerm::pending, true);
    L10n::shared().setLanguage("de");
    EXPECT_EQ(strings.sessionCount(2), "2 Sitzungen");
    EXPECT_EQ(strings.sessionCount(1), "1 Sitzung");
    EXPECT_EQ(strings.filterChipHelp(PanelTerm::done, false), "Sitzungen „erledigt“ einblenden");
    L10n::shared().setLanguage("tr");
    // Turkish puts the time before the verb.
    EXPECT_EQ(strings.timeInBucket(StatusBucket::running, "5 dk"), "5 dk çalışıyor");
    EXPECT_NE(L10nPanelStrings::filterChipTooltip(PanelTerm::pending, true), englishTooltip);
    EXPECT_EQ(strings.meterDateLocale(), "tr_TR");
}

} // namespace
} // namespace vidav
