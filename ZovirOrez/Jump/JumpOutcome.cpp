#include "ZovirOrez/Jump/JumpOutcome.h"

namespace vidav {
namespace {

template <typename... Handlers> struct Visitor : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Visitor(Handlers...) -> Visitor<Handlers...>;

std::string describe(const JumpFailure& failure) {
    return std::visit(
        Visitor{
            [](const JumpFailure::MultiplexerUnreachable& f) {
                return "multiplexerUnreachable(detail: " + f.detail + ")";
            },
            [](const JumpFailure::PaneNotFound& f) { return "paneNotFound(paneID: " + f.paneID + ")"; },
            [](const JumpFailure::PaneHeldElsewhere& f) {
                return "paneHeldElsewhere(paneID: " + f.paneID + ", folder: " + f.folder + ")";
            },
            [](const JumpFailure::AutomationDenied& f) {
                return "automationDenied(target: " + f.target + ")";
            },
            [](const JumpFailure::AccessibilityDenied& f) {
                return "accessibilityDenied(target: " + f.target + ")";
            },
            [](const JumpFailure::RemoteControlDisabled& f) {
                return "remoteControlDisabled(terminal: " + f.terminal + ")";
            },
            [](const JumpFailure::HelperNotFound& f) { return "helperNotFound(command: " + f.command + ")"; },
            [](const JumpFailure::SpaceSwitchBlocked& f) {
                return std::string("spaceSwitchBlocked(switchOnActivateEnabled: ") +
                       (f.switchOnActivateEnabled ? "true" : "false") + ")";
            },
            [](const JumpFailure::TerminalScriptingError& f) {
                return "terminalScriptingError(code: " + std::to_string(f.code) + ")";
            },
            [](const JumpFailure::NoForegroundClient&) { return std::string("noForegroundClient"); },
            [](const JumpFailure::TerminalNotKnown&) { return std::string("terminalNotKnown"); },
            [](const JumpFailure::CodexTerminalsAlike&) { return std::string("codexTerminalsAlike"); },
            [](const JumpFailure::TerminalNotRunning& f) {
                return "terminalNotRunning(terminal: " + f.terminal + ")";
            },
        },
        failure.value);
}

} // namespace

std::string describe(const JumpOutcome& outcome) {
    return std::visit(Visitor{
                          [](const JumpOutcome::Succeeded& s) { return "succeeded(via: " + s.via + ")"; },
                          [](const JumpFailure& f) { return "failed(" + describe(f) + ")"; },
                          [](const JumpOutcome::NotApplicable&) { return std::string("notApplicable"); },
                      },
                      outcome.value);
}

std::optional<JumpFailure> JumpOutcome::failure() const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return *failure;
    return std::nullopt;
}

std::optional<std::string> JumpOutcome::userMessage(const PanelStrings& strings) const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return failure->userMessage(strings);
    return std::nullopt;
}

std::optional<std::string> JumpOutcome::userMessage() const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return failure->userMessage();
    return std::nullopt;
}

std::optional<std::string> JumpOutcome::settingsDeepLink() const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return failure->settingsDeepLink();
    return std::nullopt;
}

} // namespace vidav
