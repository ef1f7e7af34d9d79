// The seven actions the user can bind keys to, their default bindings, and how their keys and switches are
// kept in the settings store.
#pragma once

#include "Vidav/Settings/ShortcutBinding.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

/// In declaration order, which is the order of every walk over all actions (registration, tie-breaking).
enum class ShortcutAction {
    togglePanel,
    approve,
    approveAlways,
    deny,
    skipQuestion,
    jumpToTerminal,
    jumpToNextNeedsYou,
};

constexpr std::array<EnumName<ShortcutAction>, 7> enumNames(ShortcutAction) {
    return {{{ShortcutAction::togglePanel, "togglePanel"},
             {ShortcutAction::approve, "approve"},
             {ShortcutAction::approveAlways, "approveAlways"},
             {ShortcutAction::deny, "deny"},
             {ShortcutAction::skipQuestion, "skipQuestion"},
             {ShortcutAction::jumpToTerminal, "jumpToTerminal"},
             {ShortcutAction::jumpToNextNeedsYou, "jumpToNextNeedsYou"}}};
}

/// Every action in declaration order.
inline constexpr std::array<ShortcutAction, 7> allShortcutActions{
    ShortcutAction::togglePanel,       ShortcutAction::approve,
    ShortcutAction::approveAlways,     ShortcutAction::deny,
    ShortcutAction::skipQuestion,      ShortcutAction::jumpToTerminal,
    ShortcutAction::jumpToNextNeedsYou};

namespace ShortcutActions {

/// The master switch of every action.
inline constexpr const char* globalSwitchKey = "shortcutsEnabled";

/// "shortcut_" + the action's raw value + `suffix` ("_keyCode", "_modifiers", "_enabled").
std::string settingsKey(ShortcutAction action, std::string_view suffix);
/// The localisation key of the action's title, "shortcut_" + its raw value.
std::string titleKey(ShortcutAction action);

ShortcutBinding defaultBinding(ShortcutAction action);
bool isOnByDefault(ShortcutAction action);

/// The stored binding, else the default. A stored key code outside 0 to 65535, a negative stored modifiers
/// value or a value that is not a whole number reads as absent.
ShortcutBinding binding(ShortcutAction action, const SettingsBackend& store);
void setBinding(ShortcutAction action, std::uint16_t keyCode, std::uint64_t modifiers,
                SettingsBackend& store);

/// The action's own switch: stored, else its default.
bool isEnabledByItsOwnSwitch(ShortcutAction action, const SettingsBackend& store);
void setEnabled(ShortcutAction action, bool enabled, SettingsBackend& store);
/// The stored master switch, else true.
bool globallyEnabled(const SettingsBackend& store);
/// The master switch and the action's own switch are both on.
bool isEnabled(ShortcutAction action, const SettingsBackend& store);

/// The first other enabled action in declaration order with the same keys; none while the master switch or
/// the action's own switch is off.
std::optional<ShortcutAction> conflictingAction(ShortcutAction action, const SettingsBackend& store);

} // namespace ShortcutActions
} // namespace vidav
