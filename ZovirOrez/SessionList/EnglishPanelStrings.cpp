#include "ZovirOrez/SessionList/EnglishPanelStrings.h"

namespace vidav {
namespace {

// The lower-case word of a term, as counts and chip help use it.
std::string termWord(PanelTerm term) {
    switch (term) {
    case PanelTerm::working:
        return "working";
    case PanelTerm::pending:
        return "pending";
    case PanelTerm::idle:
        return "backlog";
    case PanelTerm::done:
        return "done";
    case PanelTerm::parked:
        return "priority";
    case PanelTerm::atLimit:
        return "at limit";
    }
    return "working";
}

} // namespace

std::string EnglishPanelStrings::needsYouPill(const std::string& count, bool plural) const {
    return count + (plural ? " NEED YOU" : " NEEDS YOU");
}

std::string EnglishPanelStrings::workingPill(int count) const {
    return std::to_string(count) + " working";
}

std::string EnglishPanelStrings::timeInBucket(StatusBucket bucket, const std::string& elapsed) const {
    switch (bucket) {
    case StatusBucket::needsYou:
        return "waiting " + elapsed;
    case StatusBucket::running:
        return "running " + elapsed;
    case StatusBucket::idle:
        break;
    }
    return "backlog " + elapsed;
}

std::string EnglishPanelStrings::sessionAge(const std::string& state, const std::string& age) const {
    return "in this state " + state + " · started " + age + " ago";
}

std::string EnglishPanelStrings::sessionCount(int count) const {
    return std::to_string(count) + (count == 1 ? " session" : " sessions");
}

std::string EnglishPanelStrings::filterChipLabel(PanelTerm term) const {
    switch (term) {
    case PanelTerm::working:
        return "Working";
    case PanelTerm::pending:
        return "Pending";
    case PanelTerm::idle:
        return "Backlog";
    case PanelTerm::done:
        return "Done";
    case PanelTerm::parked:
        return "Priority";
    case PanelTerm::atLimit:
        return "At limit";
    }
    return "Working";
}

std::string EnglishPanelStrings::filterChipHelp(PanelTerm term, bool isShowing) const {
    return (isShowing ? "Hide " : "Show ") + termWord(term) + " sessions";
}

std::string EnglishPanelStrings::virareActiveChipLabel() const {
    return "active";
}
std::string EnglishPanelStrings::virareActiveSpoken() const {
    return "Virare active";
}
std::string EnglishPanelStrings::virareModelSpoken(const std::string& model) const {
    return modelSpoken(model);
}
std::string EnglishPanelStrings::virareToolSpoken(const std::string& tool) const {
    return "waiting on " + tool;
}
std::string EnglishPanelStrings::virareQuestionSpoken(const std::string& subject) const {
    return "asking you about " + subject;
}
std::string EnglishPanelStrings::virareUptimeTooltip(const std::string& duration) const {
    return "Virare open for " + duration;
}

std::string EnglishPanelStrings::modelSpoken(const std::string& model) const {
    return "model " + model;
}

std::string EnglishPanelStrings::meterFiveHourLabel() const {
    return "5h";
}
std::string EnglishPanelStrings::meterWeekLabel() const {
    return "week";
}
std::string EnglishPanelStrings::meterResets5h(const std::string& time) const {
    return "5h resets " + time;
}
std::string EnglishPanelStrings::meterResetsWeek(const std::string& time) const {
    return "wk resets " + time;
}
std::string EnglishPanelStrings::meterResetsShort(const std::string& time) const {
    return "resets " + time;
}
std::string EnglishPanelStrings::meterDateLocale() const {
    return "en_US_POSIX";
}
std::string EnglishPanelStrings::meterSignedOut() const {
    return "This dir is signed out — no account is logged in to it, so the rate-limit numbers cached here "
           "belong to the account that left and are not shown.";
}
std::string EnglishPanelStrings::meterNoCache() const {
    return "No rate-limit cache found for this account's dirs — no statusline consumer is wired, or no "
           "session has run for this account yet.";
}
std::string EnglishPanelStrings::meterCodexNoCache() const {
    return "No Codex session has reported a limit yet.";
}
std::string EnglishPanelStrings::meterTokenLine(const std::string& label, const std::string& input,
                                                const std::string& output, const std::string& cacheWrite,
                                                const std::string& cacheRead) const {
    return label + ": in " + input + " · out " + output + " · cache write " + cacheWrite + " · cache read " +
           cacheRead;
}
std::string EnglishPanelStrings::meterLabel5h() const {
    return "5h";
}
std::string EnglishPanelStrings::meterLabelToday() const {
    return "Today";
}
std::string EnglishPanelStrings::meterActivity(const std::string& text) const {
    return "Activity: " + text;
}
std::string EnglishPanelStrings::meterDataAsOf(const std::string& age) const {
    return "Read " + age + " ago — refreshes while a session for this account is active.";
}
std::string EnglishPanelStrings::meterAgeMinutes(int minutes) const {
    return std::to_string(minutes) + " m";
}
std::string EnglishPanelStrings::meterAgeHours(int hours) const {
    return std::to_string(hours) + " h";
}
std::string EnglishPanelStrings::meterAgeDays(int days) const {
    return std::to_string(days) + " d";
}
std::string EnglishPanelStrings::meterNoSignal() const {
    return "no signal";
}

std::string EnglishPanelStrings::jumpMultiplexerUnreachable(const std::string& detail) const {
    return "Could not reach the multiplexer (" + detail + "). It may have exited, or it stopped responding.";
}
std::string EnglishPanelStrings::jumpPaneNotFound(const std::string& paneID) const {
    return "The multiplexer no longer tracks this session (last known pane " + paneID +
           "). The pane was closed, or the agent exited.";
}
std::string EnglishPanelStrings::jumpPaneNotFoundNoPane() const {
    return "No pane is known for this session: the multiplexer lists none for it, and its card carries no "
           "pane "
           "id.";
}
std::string EnglishPanelStrings::jumpPaneHeldElsewhere(const std::string& paneID,
                                                       const std::string& folder) const {
    return "Pane " + paneID + " is held by another session, in the folder " + folder +
           ". Resume this session from its own folder to jump to it.";
}
std::string EnglishPanelStrings::jumpPaneHeldElsewhereNoFolder(const std::string& paneID) const {
    return "Pane " + paneID +
           " is held by another session. Resume this session from its own folder to jump to it.";
}
std::string EnglishPanelStrings::jumpNoForegroundClient() const {
    return "No window is attached to this session. It is running detached or over a remote connection, so "
           "there is nothing to bring forward.";
}
std::string EnglishPanelStrings::jumpTerminalNotKnown() const {
    return "The terminal that shows this session is not known: Codex runs it in its background daemon, and "
           "no "
           "single Codex terminal was found in its folder.";
}
std::string EnglishPanelStrings::jumpCodexTerminalsAlike() const {
    return "Several Codex terminals in this session's folder could show it, and nothing tells which one "
           "does: "
           "Codex runs it in its background daemon. Switch to its terminal yourself.";
}
std::string EnglishPanelStrings::jumpAutomationDenied(const std::string& target) const {
    return "macOS blocked Quillmere from controlling " + target +
           ". Open Privacy & Security > Automation, find Quillmere, and turn on " + target + ".";
}
std::string EnglishPanelStrings::jumpAccessibilityDenied(const std::string& target) const {
    return target + " came forward but all its windows are minimised, and Quillmere cannot restore one. Open "
                    "Privacy & Security > Accessibility and turn Quillmere on.";
}
std::string EnglishPanelStrings::jumpKittyRemoteControlDisabled() const {
    return "kitty is refusing remote control. Set allow_remote_control yes in kitty.conf, then restart "
           "kitty.";
}
std::string EnglishPanelStrings::jumpRemoteControlDisabled(const std::string& terminal) const {
    return terminal + " is refusing remote control. Turn on its remote control option in its configuration, "
                      "then restart it.";
}
std::string EnglishPanelStrings::jumpHelperNotFound(const std::string& command) const {
    return "Could not find the " + command +
           " command. Quillmere looks in /opt/homebrew/bin, /usr/local/bin and /usr/bin; if " + command +
           " is installed elsewhere, link it into one of those.";
}
std::string EnglishPanelStrings::jumpSpaceSwitchBlockedSettingOff() const {
    return "The pane was focused, but the desktop did not bring its window forward. It may be on another "
           "workspace: switch to it, or click the card to try again.";
}
std::string EnglishPanelStrings::jumpSpaceSwitchBlockedSettingOn() const {
    return "The pane was focused, but the desktop did not bring its window forward in time — this usually "
           "means the computer was busy. Quillmere retries once if you stay put; click the card to try "
           "again.";
}
std::string EnglishPanelStrings::jumpTerminalRefusedNoReason() const {
    return "The terminal rejected the command and gave no reason.";
}
std::string EnglishPanelStrings::jumpTerminalAutomationDenied(const std::string& code) const {
    return "macOS blocked Quillmere from controlling the terminal. Open Privacy & Security > Automation and "
           "turn Quillmere's entry on (AppleScript error " +
           code + ").";
}
std::string EnglishPanelStrings::jumpTerminalNoSuchTab(const std::string& code) const {
    return "The terminal has no window or tab matching this session (AppleScript error " + code + ").";
}
std::string EnglishPanelStrings::jumpTerminalUnscriptableWindow(const std::string& code) const {
    return "The terminal refused the command; one of its windows is in a state it cannot script (AppleScript "
           "error " +
           code + ").";
}
std::string EnglishPanelStrings::jumpTerminalNotRunning(const std::string& code) const {
    return "The terminal is not running (AppleScript error " + code + ").";
}
std::string EnglishPanelStrings::jumpTerminalConnectionLost(const std::string& code) const {
    return "The connection to the terminal was lost (AppleScript error " + code + ").";
}
std::string EnglishPanelStrings::jumpTerminalCommandNotUnderstood(const std::string& code) const {
    return "The terminal does not understand this command (AppleScript error " + code + ").";
}
std::string EnglishPanelStrings::jumpTerminalRejected(const std::string& code) const {
    return "The terminal rejected the command (AppleScript error " + code + ").";
}

std::string EnglishPanelStrings::jumpTerminalAppNotRunning(const std::string& terminal) const {
    return terminal + " is not running, so there is no window of it to bring forward.";
}

} // namespace vidav
