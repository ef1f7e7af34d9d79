// The panel's wording in the user's language.
#pragma once

#include "ZovirOrez/SessionList/PanelStrings.h"

#include <optional>
#include <string>

namespace vidav {

/// Answers every phrase from the language tables through `L10n::shared()` at the moment it is asked, so it
/// always follows the current language.
class L10nPanelStrings final : public PanelStrings {
public:
    std::string needsYouPill(const std::string& count, bool plural) const override;
    std::string workingPill(int count) const override;
    std::string timeInBucket(StatusBucket bucket, const std::string& elapsed) const override;
    std::string sessionAge(const std::string& state, const std::string& age) const override;
    std::string sessionCount(int count) const override;
    std::string filterChipLabel(PanelTerm term) const override;
    std::string filterChipHelp(PanelTerm term, bool isShowing) const override;
    std::string virareActiveChipLabel() const override;
    std::string virareActiveSpoken() const override;
    std::string virareModelSpoken(const std::string& model) const override;
    std::string virareToolSpoken(const std::string& tool) const override;
    std::string virareQuestionSpoken(const std::string& subject) const override;
    std::string virareUptimeTooltip(const std::string& duration) const override;
    std::string modelSpoken(const std::string& model) const override;
    std::string meterFiveHourLabel() const override;
    std::string meterWeekLabel() const override;
    std::string meterResets5h(const std::string& time) const override;
    std::string meterResetsWeek(const std::string& time) const override;
    std::string meterResetsShort(const std::string& time) const override;
    std::string meterDateLocale() const override;
    std::string meterSignedOut() const override;
    std::string meterNoCache() const override;
    std::string meterCodexNoCache() const override;
    std::string meterTokenLine(const std::string& label, const std::string& input, const std::string& output,
                               const std::string& cacheWrite, const std::string& cacheRead) const override;
    std::string meterLabel5h() const override;
    std::string meterLabelToday() const override;
    std::string meterActivity(const std::string& text) const override;
    std::string meterDataAsOf(const std::string& age) const override;
    std::string meterAgeMinutes(int minutes) const override;
    std::string meterAgeHours(int hours) const override;
    std::string meterAgeDays(int days) const override;
    std::string meterNoSignal() const override;
    std::string jumpMultiplexerUnreachable(const std::string& detail) const override;
    std::string jumpPaneNotFound(const std::string& paneID) const override;
    std::string jumpPaneNotFoundNoPane() const override;
    std::string jumpPaneHeldElsewhere(const std::string& paneID, const std::string& folder) const override;
    std::string jumpPaneHeldElsewhereNoFolder(const std::string& paneID) const override;
    std::string jumpNoForegroundClient() const override;
    std::string jumpTerminalNotKnown() const override;
    std::string jumpCodexTerminalsAlike() const override;
    std::string jumpAutomationDenied(const std::string& target) const override;
    std::string jumpAccessibilityDenied(const std::string& target) const override;
    std::string jumpKittyRemoteControlDisabled() const override;
    std::string jumpRemoteControlDisabled(const std::string& terminal) const override;
    std::string jumpHelperNotFound(const std::string& command) const override;
    std::string jumpSpaceSwitchBlockedSettingOff() const override;
    std::string jumpSpaceSwitchBlockedSettingOn() const override;
    std::string jumpTerminalRefusedNoReason() const override;
    std::string jumpTerminalAutomationDenied(const std::string& code) const override;
    std::string jumpTerminalNoSuchTab(const std::string& code) const override;
    std::string jumpTerminalUnscriptableWindow(const std::string& code) const override;
    std::string jumpTerminalNotRunning(const std::string& code) const override;
    std::string jumpTerminalConnectionLost(const std::string& code) const override;
    std::string jumpTerminalCommandNotUnderstood(const std::string& code) const override;
    std::string jumpTerminalRejected(const std::string& code) const override;
    std::string jumpTerminalAppNotRunning(const std::string& terminal) const override;

    /// What a filter chip's term means; only working, pending and idle have a meaning.
    static std::optional<std::string> filterChipMeaning(PanelTerm term);
    /// The chip's label, followed by its meaning when it has one.
    static std::string filterChipAccessibleLabel(PanelTerm term);
    /// The chip's help, preceded by its meaning on a line of its own when it has one.
    static std::string filterChipTooltip(PanelTerm term, bool isShowing);
};

} // namespace vidav
