#include "Vidav/L10n/L10nPanelStrings.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/SessionList/AccountMeterDisplay.h"
#include "ZovirOrez/SessionList/EnglishPanelStrings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Every requirement of the protocol, each with arguments that differ from one another so a swapped or dropped
// argument shows, at the counts where plural rules split (0, 1, 2, many), under every term, bucket and flag.
std::vector<std::pair<std::string, std::string>> everyPhrase(const PanelStrings& strings) {
    std::vector<std::pair<std::string, std::string>> phrases;
    const auto add = [&](std::string call, std::string text) {
        phrases.emplace_back(std::move(call), std::move(text));
    };
    const PanelTerm terms[] = {PanelTerm::working, PanelTerm::pending, PanelTerm::idle,
                               PanelTerm::done,    PanelTerm::parked,  PanelTerm::atLimit};
    const StatusBucket buckets[] = {StatusBucket::needsYou, StatusBucket::running, StatusBucket::idle};
    for (const int count : {0, 1, 2, 17, 1000}) {
        const std::string n = std::to_string(count);
        for (const bool flag : {false, true})
            add("needsYouPill " + n + " " + std::to_string(flag), strings.needsYouPill(n, flag));
        add("workingPill " + n, strings.workingPill(count));
        add("sessionCount " + n, strings.sessionCount(count));
        add("meterAgeMinutes " + n, strings.meterAgeMinutes(count));
        add("meterAgeHours " + n, strings.meterAgeHours(count));
        add("meterAgeDays " + n, strings.meterAgeDays(count));
    }
    for (const StatusBucket bucket : buckets)
        add("timeInBucket " + std::to_string(static_cast<int>(bucket)), strings.timeInBucket(bucket, "5 m"));
    for (const PanelTerm term : terms) {
        add("filterChipLabel " + std::string(rawValue(term)), strings.filterChipLabel(term));
        for (const bool showing : {false, true})
            add("filterChipHelp " + std::string(rawValue(term)) + " " + std::to_string(showing),
                strings.filterChipHelp(term, showing));
    }
    add("sessionAge", strings.sessionAge("3 m", "1 h"));
    add("virareActiveChipLabel", strings.virareActiveChipLabel());
    add("virareActiveSpoken", strings.virareActiveSpoken());
    add("virareModelSpoken", strings.virareModelSpoken("opus"));
    add("virareToolSpoken", strings.virareToolSpoken("Bash"));
    add("virareQuestionSpoken", strings.virareQuestionSpoken("the schema"));
    add("virareUptimeTooltip", strings.virareUptimeTooltip("4 h"));
    add("modelSpoken", strings.modelSpoken("sonnet"));
    add("meterFiveHourLabel", strings.meterFiveHourLabel());
    add("meterWeekLabel", strings.meterWeekLabel());
    add("meterResets5h", strings.meterResets5h("14:00"));
    add("meterResetsWeek", strings.meterResetsWeek("Mon"));
    add("meterResetsShort", strings.meterResetsShort("9:30"));
    add("meterDateLocale", strings.meterDateLocale());
    add("meterSignedOut", strings.meterSignedOut());
    add("meterNoCache", strings.meterNoCache());
    add("meterCodexNoCache", strings.meterCodexNoCache());
    add("meterTokenLine", strings.meterTokenLine("Opus", "1k", "2k", "3k", "4k"));
    add("meterLabel5h", strings.meterLabel5h());
    add("meterLabelToday", strings.meterLabelToday());
    add("meterActivity", strings.meterActivity("busy"));
    add("meterDataAsOf", strings.meterDataAsOf("2 m"));
    add("meterNoSignal", strings.meterNoSignal());
    add("jumpMultiplexerUnreachable", strings.jumpMultiplexerUnreachable("socket gone"));
    add("jumpPaneNotFound", strings.jumpPaneNotFound("%7"));
    add("jumpPaneNotFoundNoPane", strings.jumpPaneNotFoundNoPane());
    add("jumpPaneHeldElsewhere", strings.jumpPaneHeldElsewhere("%3", "/src/app"));
    add("jumpPaneHeldElsewhereNoFolder", strings.jumpPaneHeldElsewhereNoFolder("%4"));
    add("jumpNoForegroundClient", strings.jumpNoForegroundClient());
    add("jumpAutomationDenied", strings.jumpAutomationDenied("kitty"));
    add("jumpAccessibilityDenied", strings.jumpAccessibilityDenied("Ghostty"));
    add("jumpKittyRemoteControlDisabled", strings.jumpKittyRemoteControlDisabled());
    add("jumpRemoteControlDisabled", strings.jumpRemoteControlDisabled("WezTerm"));
    add("jumpHelperNotFound", strings.jumpHelperNotFound("tmux"));
    add("jumpSpaceSwitchBlockedSettingOff", strings.jumpSpaceSwitchBlockedSettingOff());
    add("jumpSpaceSwitchBlockedSettingOn", strings.jumpSpaceSwitchBlockedSettingOn());
    add("jumpTerminalRefusedNoReason", strings.jumpTerminalRefusedNoReason());
    add("jumpTerminalAutomationDenied", strings.jumpTerminalAutomationDenied("-1743"));
    add("jumpTerminalNoSuchTab", strings.jumpTerminalNoSuchTab("-1728"));
    add("jumpTerminalUnscriptableWindow", strings.jumpTerminalUnscriptableWindow("-1719"));
    add("jumpTerminalNotRunning", strings.jumpTerminalNotRunning("-600"));
    add("jumpTerminalConnectionLost", strings.jumpTerminalConnectionLost("-609"));
    add("jumpTerminalCommandNotUnderstood", strings.jumpTerminalCommandNotUnderstood("-1708"));
    add("jumpTerminalRejected", strings.jumpTerminalRejected("-10000"));
    add("jumpTerminalAppNotRunning", strings.jumpTerminalAppNotRunning("kitty"));
    return phrases;
}

TEST_F(L10nPanelStringsTests, EnglishTableSaysWhatTheCoresEnglishWordingSays) {
    const auto expected = everyPhrase(EnglishPanelStrings());
    const auto actual = everyPhrase(strings);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i].second, expected[i].second) << expected[i].first;
}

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
        {strings.timeInBucket(StatusBucket::needsYou, "5 m"), "waiting 5 m"},
        {strings.timeInBucket(StatusBucket::idle, "2 h"), "backlog 2 h"},
        {strings.sessionAge("3 m", "1 h"), "in this state 3 m · started 1 h ago"},
        {strings.virareToolSpoken("Bash"), "waiting on Bash"},
        {strings.meterTokenLine("Opus", "1k", "2k", "3k", "4k"),
         "Opus: in 1k · out 2k · cache write 3k · cache read 4k"},
        {strings.meterAgeMinutes(5), "5 m"},
        {strings.meterResets5h("14:00"), "5h resets 14:00"},
        {strings.meterDateLocale(), "en_US_POSIX"},
        // The tick, the em dash and the middle dot by their code points, so a look-alike character shows.
        {L10n::shared()["tick_marked"], "Marked done \u2014 click to undo"},
        {L10n::shared()["tick_sealed"], "Evidence says done \u2014 click if it isn't"},
        {strings.meterDataAsOf("4 m"),
         "Read 4 m ago \u2014 refreshes while a session for this account is active."},
        {strings.sessionAge("1m", "2h"), "in this state 1m \u00b7 started 2h ago"},
        {strings.jumpAutomationDenied("kitty"),
         "macOS blocked Quillmere from controlling kitty. Open Privacy & "
         "Security > Automation, find Quillmere, and turn on kitty."},
        {strings.jumpSpaceSwitchBlockedSettingOn(),
         "The pane was focused, but the desktop did not bring its window forward in time \u2014 this usually "
         "means the computer was busy. Quillmere retries once if you stay put; click the card to try again."},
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

// A meter tooltip's reset times name the weekday in each table's own locale: noon UTC on a Thursday, so the
// machine's time zone cannot move it to another day.
TEST_F(L10nPanelStringsTests, AMetersResetWeekdayIsWrittenInEachTablesLocale) {
    using namespace std::chrono_literals;
    const TimePoint thursdayNoon = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 12h;
    AccountMeter meter;
    meter.accountKey = "/home/dev/.claude";
    meter.windows = RateWindows{RateWindow{10, thursdayNoon, 300}, std::nullopt};
    const std::pair<const char*, const char*> cases[] = {
        {"en", "Thu"},  {"de", "Do."},          {"es", "jue"},
        {"fr", "jeu."}, {"ja", "\u6728"},       {"ko", "\ubaa9"},
        {"tr", "Per"},  {"zh", "\u5468\u56db"}, {"zh-Hant", "\u9031\u56db"},
    };
    for (const auto& [language, weekday] : cases) {
        SCOPED_TRACE(language);
        L10n::shared().setLanguage(language);
        const std::string tip = AccountMeterDisplay::tooltipFor(meter, thursdayNoon - 1h, strings);
        const std::string limits = tip.substr(tip.find('\n') + 1);
        EXPECT_NE(limits.find(weekday), std::string::npos) << limits;
    }
}

std::size_t jumpWordCount(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

// Which phrase each case and condition chooses, with which argument (the English and the localised phrases
// agree, as the test above shows).
TEST_F(L10nPanelStringsTests, JumpFailuresChooseTheirPhraseThroughAnyStrings) {
    const EnglishPanelStrings english;
    const struct {
        JumpFailure failure;
        std::string expected;
    } cases[] = {
        {JumpFailure::multiplexerUnreachable("herdr socket"),
         english.jumpMultiplexerUnreachable("herdr socket")},
        {JumpFailure::paneNotFound(""), english.jumpPaneNotFoundNoPane()},
        {JumpFailure::paneNotFound("w1:p2"), english.jumpPaneNotFound("w1:p2")},
        {JumpFailure::paneHeldElsewhere("p3", "/Users/me/app/"), english.jumpPaneHeldElsewhere("p3", "app")},
        {JumpFailure::paneHeldElsewhere("p3", "/srv/tool"), english.jumpPaneHeldElsewhere("p3", "tool")},
        {JumpFailure::paneHeldElsewhere("p3", "/"), english.jumpPaneHeldElsewhere("p3", "/")},
        {JumpFailure::paneHeldElsewhere("p3", ""), english.jumpPaneHeldElsewhereNoFolder("p3")},
        {JumpFailure::automationDenied("Ghostty"), english.jumpAutomationDenied("Ghostty")},
        {JumpFailure::accessibilityDenied("iTerm"), english.jumpAccessibilityDenied("iTerm")},
        {JumpFailure::remoteControlDisabled("Kitty"), english.jumpKittyRemoteControlDisabled()},
        {JumpFailure::remoteControlDisabled("my-KITTY-2"), english.jumpKittyRemoteControlDisabled()},
        {JumpFailure::remoteControlDisabled("WezTerm"), english.jumpRemoteControlDisabled("WezTerm")},
        {JumpFailure::helperNotFound("tmux"), english.jumpHelperNotFound("tmux")},
        {JumpFailure::spaceSwitchBlocked(false), english.jumpSpaceSwitchBlockedSettingOff()},
        {JumpFailure::spaceSwitchBlocked(true), english.jumpSpaceSwitchBlockedSettingOn()},
        {JumpFailure::terminalScriptingError(0), english.jumpTerminalRefusedNoReason()},
        {JumpFailure::terminalScriptingError(-1743), english.jumpTerminalAutomationDenied("-1743")},
        {JumpFailure::terminalScriptingError(-1728), english.jumpTerminalNoSuchTab("-1728")},
        {JumpFailure::terminalScriptingError(-10000), english.jumpTerminalUnscriptableWindow("-10000")},
        {JumpFailure::terminalScriptingError(-600), english.jumpTerminalNotRunning("-600")},
        {JumpFailure::terminalScriptingError(-609), english.jumpTerminalConnectionLost("-609")},
        {JumpFailure::terminalScriptingError(-1708), english.jumpTerminalCommandNotUnderstood("-1708")},
        {JumpFailure::terminalScriptingError(-1), english.jumpTerminalRejected("-1")},
        {JumpFailure::noForegroundClient(), english.jumpNoForegroundClient()},
        {JumpFailure::terminalNotKnown(), english.jumpTerminalNotKnown()},
        {JumpFailure::codexTerminalsAlike(), english.jumpCodexTerminalsAlike()},
        {JumpFailure::terminalNotRunning("kitty"), english.jumpTerminalAppNotRunning("kitty")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.userMessage(english), c.expected);
        EXPECT_EQ(c.failure.userMessage(), c.expected);
        EXPECT_EQ(c.failure.userMessage(strings), c.expected);
        EXPECT_EQ(JumpOutcome::failed(c.failure).userMessage(strings), c.expected);
    }
}

TEST_F(L10nPanelStringsTests, JumpFailureSentencesCarryTheirArgumentsWhereTheTextPutsThem) {
    const EnglishPanelStrings english;
    for (const PanelStrings* phrases :
         {static_cast<const PanelStrings*>(&english), static_cast<const PanelStrings*>(&strings)}) {
        EXPECT_EQ(JumpFailure::terminalScriptingError(0).userMessage(*phrases),
                  "The terminal rejected the command and gave no reason.");
        EXPECT_EQ(JumpFailure::terminalScriptingError(-1).userMessage(*phrases),
                  "The terminal rejected the command (AppleScript error -1).");
        const std::string automation = JumpFailure::terminalScriptingError(-1743).userMessage(*phrases);
        EXPECT_TRUE(automation.ends_with("(AppleScript error -1743).")) << automation;
        EXPECT_EQ(jumpWordCount(JumpFailure::paneHeldElsewhere("p3", "/Users/me/app/").userMessage(*phrases),
                                "folder app."),
                  1U);
        EXPECT_EQ(jumpWordCount(JumpFailure::paneNotFound("").userMessage(*phrases), "last known pane"), 0U);
        EXPECT_EQ(JumpFailure::terminalNotRunning("kitty").userMessage(*phrases),
                  "kitty is not running, so there is no window of it to bring forward.");
        // Two placeholders, one argument: the argument fills both.
        EXPECT_EQ(jumpWordCount(JumpFailure::automationDenied("Ghostty").userMessage(*phrases), "Ghostty"),
                  2U);
        EXPECT_EQ(jumpWordCount(JumpFailure::helperNotFound("zellij").userMessage(*phrases), "zellij"), 2U);
        EXPECT_EQ(jumpWordCount(JumpFailure::accessibilityDenied("iTerm").userMessage(*phrases), "iTerm"),
                  1U);
    }
}

} // namespace
} // namespace vidav
