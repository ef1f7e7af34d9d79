// The panel's counted, spoken and formatted phrases, asked for by the core's pure wording code and answered
// in the user's language by the application.
#pragma once

#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionList/PanelTerm.h"

#include <string>

namespace vidav {

/// Counts arrive as integers and leave as plain decimal text; plural forms follow the count (exactly 1 is
/// singular, every other count, 0 included, plural).
class PanelStrings {
public:
    virtual ~PanelStrings() = default;

    virtual std::string needsYouPill(const std::string& count, bool plural) const = 0;
    virtual std::string workingPill(int count) const = 0;
    virtual std::string timeInBucket(StatusBucket bucket, const std::string& elapsed) const = 0;
    virtual std::string sessionAge(const std::string& state, const std::string& age) const = 0;
    virtual std::string sessionCount(int count) const = 0;
    virtual std::string filterChipLabel(PanelTerm term) const = 0;
    virtual std::string filterChipHelp(PanelTerm term, bool isShowing) const = 0;
    virtual std::string virareActiveChipLabel() const = 0;
    virtual std::string virareActiveSpoken() const = 0;
    virtual std::string virareModelSpoken(const std::string& model) const = 0;
    virtual std::string virareToolSpoken(const std::string& tool) const = 0;
    virtual std::string virareQuestionSpoken(const std::string& subject) const = 0;
    virtual std::string virareUptimeTooltip(const std::string& duration) const = 0;
    virtual std::string modelSpoken(const std::string& model) const = 0;
    virtual std::string meterFiveHourLabel() const = 0;
    virtual std::string meterWeekLabel() const = 0;
    virtual std::string meterResets5h(const std::string& time) const = 0;
    virtual std::string meterResetsWeek(const std::string& time) const = 0;
    virtual std::string meterResetsShort(const std::string& time) const = 0;
    /// The identifier of the locale the meters format reset times with ("en_US_POSIX" in English).
    virtual std::string meterDateLocale() const = 0;
    virtual std::string meterSignedOut() const = 0;
    virtual std::string meterNoCache() const = 0;
    virtual std::string meterCodexNoCache() const = 0;
    virtual std::string meterTokenLine(const std::string& label, const std::string& input,
                                       const std::string& output, const std::string& cacheWrite,
                                       const std::string& cacheRead) const = 0;
    virtual std::string meterLabel5h() const = 0;
    virtual std::string meterLabelToday() const = 0;
    virtual std::string meterActivity(const std::string& text) const = 0;
    virtual std::string meterDataAsOf(const std::string& age) const = 0;
    virtual std::string meterAgeMinutes(int minutes) const = 0;
    virtual std::string meterAgeHours(int hours) const = 0;
    virtual std::string meterAgeDays(int days) const = 0;
    virtual std::string meterNoSignal() const = 0;
    virtual std::string jumpMultiplexerUnreachable(const std::string& detail) const = 0;
    virtual std::string jumpPaneNotFound(const std::string& paneID) const = 0;
    virtual std::string jumpPaneNotFoundNoPane() const = 0;
    virtual std::string jumpPaneHeldElsewhere(const std::string& paneID, const std::string& folder) const = 0;
    virtual std::string jumpPaneHeldElsewhereNoFolder(const std::string& paneID) const = 0;
    virtual std::string jumpNoForegroundClient() const = 0;
    virtual std::string jumpTerminalNotKnown() const = 0;
    virtual std::string jumpCodexTerminalsAlike() const = 0;
    virtual std::string jumpAutomationDenied(const std::string& target) const = 0;
    virtual std::string jumpAccessibilityDenied(const std::string& target) const = 0;
    virtual std::string jumpKittyRemoteControlDisabled() const = 0;
    virtual std::string jumpRemoteControlDisabled(const std::string& terminal) const = 0;
    virtual std::string jumpHelperNotFound(const std::string& command) const = 0;
    virtual std::string jumpSpaceSwitchBlockedSettingOff() const = 0;
    virtual std::string jumpSpaceSwitchBlockedSettingOn() const = 0;
    virtual std::string jumpTerminalRefusedNoReason() const = 0;
    virtual std::string jumpTerminalAutomationDenied(const std::string& code) const = 0;
    virtual std::string jumpTerminalNoSuchTab(const std::string& code) const = 0;
    virtual std::string jumpTerminalUnscriptableWindow(const std::string& code) const = 0;
    virtual std::string jumpTerminalNotRunning(const std::string& code) const = 0;
    virtual std::string jumpTerminalConnectionLost(const std::string& code) const = 0;
    virtual std::string jumpTerminalCommandNotUnderstood(const std::string& code) const = 0;
    virtual std::string jumpTerminalRejected(const std::string& code) const = 0;
    virtual std::string jumpTerminalAppNotRunning(const std::string& terminal) const = 0;
};

} // namespace vidav
