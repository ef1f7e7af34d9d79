#include "ZovirOrez/Jump/JumpFailure.h"

#include "ZovirOrez/SessionList/EnglishPanelStrings.h"
#include "ZovirOrez/Support/Text.h"

#include <string_view>

namespace vidav {
namespace {

constexpr const char* automationSettingsLink =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Automation";
constexpr const char* accessibilitySettingsLink =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";
constexpr const char* spaceSwitchSettingsLink =
    "x-apple.systempreferences:com.apple.Desktop-Settings.extension?switch-space-on-active";

constexpr int appleScriptAutomationDenied = -1743;

/// The folder's last path component: trailing slashes do not count, "/" stays "/", "" stays "".
std::string jumpFolderLeaf(std::string_view folder) {
    if (folder.empty())
        return {};
    const std::size_t end = folder.find_last_not_of('/');
    if (end == std::string_view::npos)
        return "/";
    const std::string_view trimmed = folder.substr(0, end + 1);
    const std::size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

bool namesKitty(std::string_view terminal) {
    return lowercased(terminal).find("kitty") != std::string::npos;
}

std::string appleScriptMessage(int code, const PanelStrings& strings) {
    const std::string number = std::to_string(code);
    switch (code) {
    case 0:
        return strings.jumpTerminalRefusedNoReason();
    case appleScriptAutomationDenied:
        return strings.jumpTerminalAutomationDenied(number);
    case -1728:
        return strings.jumpTerminalNoSuchTab(number);
    case -10000:
        return strings.jumpTerminalUnscriptableWindow(number);
    case -600:
        return strings.jumpTerminalNotRunning(number);
    case -609:
        return strings.jumpTerminalConnectionLost(number);
    case -1708:
        return strings.jumpTerminalCommandNotUnderstood(number);
    default:
        return strings.jumpTerminalRejected(number);
    }
}

template <typename... Handlers> struct JumpFailureVisitor : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> JumpFailureVisitor(Handlers...) -> JumpFailureVisitor<Handlers...>;

} // namespace

std::string JumpFailure::userMessage(const PanelStrings& strings) const {
    return std::visit(
        JumpFailureVisitor{
            [&](const MultiplexerUnreachable& f) { return strings.jumpMultiplexerUnreachable(f.detail); },
            [&](const PaneNotFound& f) {
                return f.paneID.empty() ? strings.jumpPaneNotFoundNoPane()
                                        : strings.jumpPaneNotFound(f.paneID);
            },
            [&](const PaneHeldElsewhere& f) {
                const std::string leaf = jumpFolderLeaf(f.folder);
                return leaf.empty() ? strings.jumpPaneHeldElsewhereNoFolder(f.paneID)
                                    : strings.jumpPaneHeldElsewhere(f.paneID, leaf);
            },
            [&](const AutomationDenied& f) { return strings.jumpAutomationDenied(f.target); },
            [&](const AccessibilityDenied& f) { return strings.jumpAccessibilityDenied(f.target); },
            [&](const RemoteControlDisabled& f) {
                return namesKitty(f.terminal) ? strings.jumpKittyRemoteControlDisabled()
                                              : strings.jumpRemoteControlDisabled(f.terminal);
            },
            [&](const HelperNotFound& f) { return strings.jumpHelperNotFound(f.command); },
            [&](const SpaceSwitchBlocked& f) {
                return f.switchOnActivateEnabled ? strings.jumpSpaceSwitchBlockedSettingOn()
                                                 : strings.jumpSpaceSwitchBlockedSettingOff();
            },
            [&](const TerminalScriptingError& f) { return appleScriptMessage(f.code, strings); },
            [&](const NoForegroundClient&) { return strings.jumpNoForegroundClient(); },
            [&](const TerminalNotKnown&) { return strings.jumpTerminalNotKnown(); },
            [&](const CodexTerminalsAlike&) { return strings.jumpCodexTerminalsAlike(); },
            [&](const TerminalNotRunning& f) { return strings.jumpTerminalAppNotRunning(f.terminal); },
        },
        value);
}

std::string JumpFailure::userMessage() const {
    return userMessage(EnglishPanelStrings{});
}

std::optional<std::string> JumpFailure::settingsDeepLink() const {
    if (as<AutomationDenied>())
        return automationSettingsLink;
    if (const auto* scripting = as<TerminalScriptingError>();
        scripting && scripting->code == appleScriptAutomationDenied)
        return automationSettingsLink;
    if (as<AccessibilityDenied>())
        return accessibilitySettingsLink;
    if (const auto* space = as<SpaceSwitchBlocked>(); space && !space->switchOnActivateEnabled)
        return spaceSwitchSettingsLink;
    return std::nullopt;
}

} // namespace vidav
