// Why a jump to a session's terminal did not finish: the facts that explain it, its sentence for the user
// and, where a System Settings switch cures it, the address of that switch.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace vidav {

class PanelStrings;

/// One of thirteen reasons, each with just the facts its sentence needs. Also the failure of every request to
/// herdr. A plain value: equal when the case and its payload are equal.
struct JumpFailure {
    /// The multiplexer could not be reached, or refused the request; `detail` names what failed.
    struct MultiplexerUnreachable {
        std::string detail;
        bool operator==(const MultiplexerUnreachable&) const = default;
    };
    /// The multiplexer no longer has the session's pane (the id may be empty).
    struct PaneNotFound {
        std::string paneID;
        bool operator==(const PaneNotFound&) const = default;
    };
    /// The pane now runs another agent session, in `folder` (may be empty).
    struct PaneHeldElsewhere {
        std::string paneID;
        std::string folder;
        bool operator==(const PaneHeldElsewhere&) const = default;
    };
    /// Automation (Apple Events) control of the application `target` was refused.
    struct AutomationDenied {
        std::string target;
        bool operator==(const AutomationDenied&) const = default;
    };
    /// `target` came forward with every window minimised, and restoring one needs Accessibility trust.
    struct AccessibilityDenied {
        std::string target;
        bool operator==(const AccessibilityDenied&) const = default;
    };
    /// The terminal refuses remote control.
    struct RemoteControlDisabled {
        std::string terminal;
        bool operator==(const RemoteControlDisabled&) const = default;
    };
    /// A command-line tool the route runs was not found.
    struct HelperNotFound {
        std::string command;
        bool operator==(const HelperNotFound&) const = default;
    };
    /// The pane was focused but the desktop did not switch to its Space; the flag tells whether the
    /// switch-on-activate setting is on.
    struct SpaceSwitchBlocked {
        bool switchOnActivateEnabled = false;
        bool operator==(const SpaceSwitchBlocked&) const = default;
    };
    /// A script sent to the terminal failed with this AppleScript error number (0 when it gave none).
    struct TerminalScriptingError {
        int code = 0;
        bool operator==(const TerminalScriptingError&) const = default;
    };
    /// No window is attached to the session (detached or remote).
    struct NoForegroundClient {
        bool operator==(const NoForegroundClient&) const = default;
    };
    /// Nothing tells which terminal shows the session: a thread of Codex's background daemon whose terminal
    /// Codex could not be told apart.
    struct TerminalNotKnown {
        bool operator==(const TerminalNotKnown&) const = default;
    };
    /// The terminal application the card names does not run here, so none of its windows can come forward.
    /// Several Codex terminals in the folder of a thread of Codex's background daemon could show it, and
    /// nothing tells which one does.
    struct CodexTerminalsAlike {
        bool operator==(const CodexTerminalsAlike&) const = default;
    };
    struct TerminalNotRunning {
        std::string terminal;
        bool operator==(const TerminalNotRunning&) const = default;
    };

    using Case = std::variant<MultiplexerUnreachable, PaneNotFound, PaneHeldElsewhere, AutomationDenied,
                              AccessibilityDenied, RemoteControlDisabled, HelperNotFound, SpaceSwitchBlocked,
                              TerminalScriptingError, NoForegroundClient, TerminalNotKnown,
                              CodexTerminalsAlike, TerminalNotRunning>;

    Case value;

    bool operator==(const JumpFailure&) const = default;

    static JumpFailure multiplexerUnreachable(std::string detail) {
        return {MultiplexerUnreachable{std::move(detail)}};
    }
    static JumpFailure paneNotFound(std::string paneID) { return {PaneNotFound{std::move(paneID)}}; }
    static JumpFailure paneHeldElsewhere(std::string paneID, std::string folder) {
        return {PaneHeldElsewhere{std::move(paneID), std::move(folder)}};
    }
    static JumpFailure automationDenied(std::string target) { return {AutomationDenied{std::move(target)}}; }
    static JumpFailure accessibilityDenied(std::string target) {
        return {AccessibilityDenied{std::move(target)}};
    }
    static JumpFailure remoteControlDisabled(std::string terminal) {
        return {RemoteControlDisabled{std::move(terminal)}};
    }
    static JumpFailure helperNotFound(std::string command) { return {HelperNotFound{std::move(command)}}; }
    static JumpFailure spaceSwitchBlocked(bool switchOnActivateEnabled) {
        return {SpaceSwitchBlocked{switchOnActivateEnabled}};
    }
    static JumpFailure terminalScriptingError(int code) { return {TerminalScriptingError{code}}; }
    static JumpFailure noForegroundClient() { return {NoForegroundClient{}}; }
    static JumpFailure terminalNotKnown() { return {TerminalNotKnown{}}; }
    static JumpFailure codexTerminalsAlike() { return {CodexTerminalsAlike{}}; }
    static JumpFailure terminalNotRunning(std::string terminal) {
        return {TerminalNotRunning{std::move(terminal)}};
    }

    /// The case's payload, or null when the failure is another case.
    template <typename Payload> const Payload* as() const { return std::get_if<Payload>(&value); }

    /// The one-sentence explanation, every word of it from `strings`.
    std::string userMessage(const PanelStrings& strings) const;
    /// The same in the built-in English.
    std::string userMessage() const;
    /// The System Settings address of the switch that cures this failure, where one does.
    std::optional<std::string> settingsDeepLink() const;
};

} // namespace vidav
