#include "Vidav/L10n/L10nPanelStrings.h"

#include "Vidav/L10n/L10n.h"

namespace vidav {
namespace {

std::string text(const char* key) {
    return L10n::shared()[key];
}

std::string format(const char* key, const std::vector<std::string>& arguments) {
    return L10n::shared().format(key, arguments);
}

// The word a term's keys end in.
std::string keyWord(PanelTerm term) {
    return term == PanelTerm::atLimit ? "at_limit" : std::string(rawValue(term));
}

const char* plural(int count, const char* one, const char* many) {
    return count == 1 ? one : many;
}

} // namespace

std::string L10nPanelStrings::needsYouPill(const std::string& count, bool plural) const {
    return format(plural ? "pill_needs_you_many" : "pill_needs_you_one", {count});
}

std::string L10nPanelStrings::workingPill(int count) const {
    return format("pill_working", {std::to_string(count)});
}

std::string L10nPanelStrings::timeInBucket(StatusBucket bucket, const std::string& elapsed) const {
    const char* verb = "bucket_verb_idle";
    switch (bucket) {
    case StatusBucket::needsYou:
        verb = "bucket_verb_waiting";
        break;
    case StatusBucket::running:
        verb = "bucket_verb_running";
        break;
    case StatusBucket::idle:
        break;
    }
    return format("time_in_bucket", {text(verb), elapsed});
}

std::string L10nPanelStrings::sessionAge(const std::string& state, const std::string& age) const {
    return format("session_age_tooltip", {state, age});
}

std::string L10nPanelStrings::sessionCount(int count) const {
    return format(plural(count, "session_count_one", "session_count_many"), {std::to_string(count)});
}

std::string L10nPanelStrings::filterChipLabel(PanelTerm term) const {
    return L10n::shared()["chip_" + keyWord(term)];
}

std::string L10nPanelStrings::filterChipHelp(PanelTerm term, bool isShowing) const {
    return format(isShowing ? "chip_help_hide" : "chip_help_show", {L10n::shared()["term_" + keyWord(term)]});
}

std::string L10nPanelStrings::virareActiveChipLabel() const {
    return text("virare_active");
}
std::string L10nPanelStrings::virareActiveSpoken() const {
    return text("virare_active_spoken");
}
std::string L10nPanelStrings::virareModelSpoken(const std::string& model) const {
    return format("virare_model_spoken", {model});
}
std::string L10nPanelStrings::virareToolSpoken(const std::string& tool) const {
    return format("virare_tool_spoken", {tool});
}
std::string L10nPanelStrings::virareQuestionSpoken(const std::string& subject) const {
    return format("virare_question_spoken", {subject});
}
std::string L10nPanelStrings::virareUptimeTooltip(const std::string& duration) const {
    return format("virare_uptime_tooltip", {duration});
}
std::string L10nPanelStrings::modelSpoken(const std::string& model) const {
    return format("model_spoken", {model});
}

std::string L10nPanelStrings::meterFiveHourLabel() const {
    return text("meter_five_hour");
}
std::string L10nPanelStrings::meterWeekLabel() const {
    return text("meter_week");
}
std::string L10nPanelStrings::meterResets5h(const std::string& time) const {
    return format("meter_resets_5h", {time});
}
std::string L10nPanelStrings::meterResetsWeek(const std::string& time) const {
    return format("meter_resets_week", {time});
}
std::string L10nPanelStrings::meterResetsShort(const std::string& time) const {
    return format("meter_resets_short", {time});
}
std::string L10nPanelStrings::meterDateLocale() const {
    return text("meter_date_locale");
}
std::string L10nPanelStrings::meterSignedOut() const {
    return text("meter_signed_out");
}
std::string L10nPanelStrings::meterNoCache() const {
    return text("meter_no_cache");
}
std::string L10nPanelStrings::meterCodexNoCache() const {
    return text("meter_codex_no_cache");
}
std::string L10nPanelStrings::meterTokenLine(const std::string& label, const std::string& input,
                                             const std::string& output, const std::string& cacheWrite,
                                             const std::string& cacheRead) const {
    return format("meter_token_line", {label, input, output, cacheWrite, cacheRead});
}
std::string L10nPanelStrings::meterLabel5h() const {
    return text("meter_label_5h");
}
std::string L10nPanelStrings::meterLabelToday() const {
    return text("meter_label_today");
}
std::string L10nPanelStrings::meterActivity(const std::string& activity) const {
    return format("meter_activity", {activity});
}
std::string L10nPanelStrings::meterDataAsOf(const std::string& age) const {
    return format("meter_data_as_of", {age});
}
std::string L10nPanelStrings::meterAgeMinutes(int minutes) const {
    return format("meter_age_minutes", {std::to_string(minutes)});
}
std::string L10nPanelStrings::meterAgeHours(int hours) const {
    return format("meter_age_hours", {std::to_string(hours)});
}
std::string L10nPanelStrings::meterAgeDays(int days) const {
    return format("meter_age_days", {std::to_string(days)});
}
std::string L10nPanelStrings::meterNoSignal() const {
    return text("meter_no_signal");
}
std::string L10nPanelStrings::jumpMultiplexerUnreachable(const std::string& detail) const {
    return format("jump_msg_multiplexer_unreachable", {detail});
}
std::string L10nPanelStrings::jumpPaneNotFound(const std::string& paneID) const {
    return format("jump_msg_pane_not_found", {paneID});
}
std::string L10nPanelStrings::jumpPaneNotFoundNoPane() const {
    return text("jump_msg_pane_not_found_nopane");
}
std::string L10nPanelStrings::jumpPaneHeldElsewhere(const std::string& paneID,
                                                    const std::string& folder) const {
    return format("jump_msg_pane_held_elsewhere", {paneID, folder});
}
std::string L10nPanelStrings::jumpPaneHeldElsewhereNoFolder(const std::string& paneID) const {
    return format("jump_msg_pane_held_elsewhere_nofolder", {paneID});
}
std::string L10nPanelStrings::jumpNoForegroundClient() const {
    return text("jump_msg_no_foreground_client");
}
std::string L10nPanelStrings::jumpTerminalNotKnown() const {
    return text("jump_msg_terminal_not_known");
}
std::string L10nPanelStrings::jumpCodexTerminalsAlike() const {
    return text("jump_msg_codex_terminals_alike");
}
std::string L10nPanelStrings::jumpAutomationDenied(const std::string& target) const {
    return format("jump_msg_automation_denied", {target, target});
}
std::string L10nPanelStrings::jumpAccessibilityDenied(const std::string& target) const {
    return format("jump_msg_accessibility_denied", {target});
}
std::string L10nPanelStrings::jumpKittyRemoteControlDisabled() const {
    return text("jump_msg_kitty_remote_control");
}
std::string L10nPanelStrings::jumpRemoteControlDisabled(const std::string& terminal) const {
    return format("jump_msg_remote_control_disabled", {terminal});
}
std::string L10nPanelStrings::jumpHelperNotFound(const std::string& command) const {
    return format("jump_msg_helper_not_found", {command, command});
}
std::string L10nPanelStrings::jumpSpaceSwitchBlockedSettingOff() const {
    return text("jump_msg_space_switch_off");
}
std::string L10nPanelStrings::jumpSpaceSwitchBlockedSettingOn() const {
    return text("jump_msg_space_switch_on");
}
std::string L10nPanelStrings::jumpTerminalRefusedNoReason() const {
    return text("jump_msg_terminal_no_reason");
}
std::string L10nPanelStrings::jumpTerminalAutomationDenied(const std::string& code) const {
    return format("jump_msg_terminal_automation_denied", {code});
}
std::string L10nPanelStrings::jumpTerminalNoSuchTab(const std::string& code) const {
    return format("jump_msg_terminal_no_such_tab", {code});
}
std::string L10nPanelStrings::jumpTerminalUnscriptableWindow(const std::string& code) const {
    return format("jump_msg_terminal_unscriptable", {code});
}
std::string L10nPanelStrings::jumpTerminalNotRunning(const std::string& code) const {
    return format("jump_msg_terminal_not_running", {code});
}
std::string L10nPanelStrings::jumpTerminalConnectionLost(const std::string& code) const {
    return format("jump_msg_terminal_connection_lost", {code});
}
std::string L10nPanelStrings::jumpTerminalCommandNotUnderstood(const std::string& code) const {
    return format("jump_msg_terminal_not_understood", {code});
}
std::string L10nPanelStrings::jumpTerminalRejected(const std::string& code) const {
    return format("jump_msg_terminal_rejected", {code});
}
std::string L10nPanelStrings::jumpTerminalAppNotRunning(const std::string& terminal) const {
    return format("jump_msg_terminal_app_not_running", {terminal});
}

std::optional<std::string> L10nPanelStrings::filterChipMeaning(PanelTerm term) {
    switch (term) {
    case PanelTerm::working:
    case PanelTerm::pending:
    case PanelTerm::idle:
        return L10n::shared()["chip_meaning_" + keyWord(term)];
    case PanelTerm::done:
    case PanelTerm::parked:
    case PanelTerm::atLimit:
        break;
    }
    return std::nullopt;
}

std::string L10nPanelStrings::filterChipAccessibleLabel(PanelTerm term) {
    std::string label = L10nPanelStrings().filterChipLabel(term);
    if (const auto meaning = filterChipMeaning(term))
        return format("chip_meaning_label_format", {label, *meaning});
    return label;
}

std::string L10nPanelStrings::filterChipTooltip(PanelTerm term, bool isShowing) {
    std::string help = L10nPanelStrings().filterChipHelp(term, isShowing);
    if (const auto meaning = filterChipMeaning(term))
        return format("chip_meaning_tooltip_format", {*meaning, help});
    return help;
}

} // namespace vidav
