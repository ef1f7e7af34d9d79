#include "Vidav/Settings/ShortcutAction.h"

#include <limits>

namespace vidav::ShortcutActions {
namespace {

constexpr std::uint64_t controlOption = ShortcutModifier::control | ShortcutModifier::option;
constexpr std::uint64_t shiftCommand = ShortcutModifier::shift | ShortcutModifier::command;

// A stored integer: only whole numbers count; a fraction or another type reads as absent.
std::optional<long long> storedInteger(const SettingsBackend& store, const std::string& key) {
    const std::optional<JSONValue> value = store.storedValue(key);
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() <=
                       static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                   ? std::optional<long long>(static_cast<long long>(value->get<std::uint64_t>()))
                   : std::nullopt;
    if (value->is_number_integer())
        return value->get<long long>();
    if (value->is_number_float()) {
        // The range comes first: converting a double outside it (or NaN) is undefined behaviour.
        const double number = value->get<double>();
        if (!(number >= static_cast<double>(std::numeric_limits<long long>::min()) &&
              number < static_cast<double>(std::numeric_limits<long long>::max())))
            return std::nullopt;
        const auto whole = static_cast<long long>(number);
        if (number == static_cast<double>(whole))
            return whole;
    }
    return std::nullopt;
}

} // namespace

std::string settingsKey(ShortcutAction action, std::string_view suffix) {
    return "shortcut_" + std::string(rawValue(action)) + std::string(suffix);
}

std::string titleKey(ShortcutAction action) {
    return settingsKey(action, "");
}

ShortcutBinding defaultBinding(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::togglePanel:
        return ShortcutBinding::make(34, controlOption);
    case ShortcutAction::approve:
        return ShortcutBinding::make(16, controlOption);
    case ShortcutAction::deny:
        return ShortcutBinding::make(45, controlOption);
    case ShortcutAction::jumpToTerminal:
        return ShortcutBinding::make(17, controlOption);
    case ShortcutAction::approveAlways:
    case ShortcutAction::skipQuestion:
    case ShortcutAction::jumpToNextNeedsYou:
        break;
    }
    return ShortcutBinding::make(0, shiftCommand);
}

bool isOnByDefault(ShortcutAction action) {
    switch (action) {
    case ShortcutAction::togglePanel:
    case ShortcutAction::approve:
    case ShortcutAction::deny:
    case ShortcutAction::jumpToTerminal:
        return true;
    case ShortcutAction::approveAlways:
    case ShortcutAction::skipQuestion:
    case ShortcutAction::jumpToNextNeedsYou:
        break;
    }
    return false;
}

ShortcutBinding binding(ShortcutAction action, const SettingsBackend& store) {
    const ShortcutBinding fallback = defaultBinding(action);
    std::uint16_t keyCode = fallback.keyCode;
    std::uint64_t modifiers = fallback.modifiers;
    if (const std::optional<long long> stored = storedInteger(store, settingsKey(action, "_keyCode"));
        stored && *stored >= 0 && *stored <= std::numeric_limits<std::uint16_t>::max())
        keyCode = static_cast<std::uint16_t>(*stored);
    if (const std::optional<long long> stored = storedInteger(store, settingsKey(action, "_modifiers"));
        stored && *stored >= 0)
        modifiers = static_cast<std::uint64_t>(*stored);
    return ShortcutBinding::make(keyCode, modifiers);
}

void setBinding(ShortcutAction action, std::uint16_t keyCode, std::uint64_t modifiers,
                SettingsBackend& store) {
    store.setValue(settingsKey(action, "_keyCode"), JSONValue(static_cast<std::int64_t>(keyCode)));
    store.setValue(settingsKey(action, "_modifiers"), JSONValue(static_cast<std::int64_t>(modifiers)));
}

bool isEnabledByItsOwnSwitch(ShortcutAction action, const SettingsBackend& store) {
    const std::optional<JSONValue> stored = store.storedValue(settingsKey(action, "_enabled"));
    if (stored && stored->is_boolean())
        return stored->get<bool>();
    return isOnByDefault(action);
}

void setEnabled(ShortcutAction action, bool enabled, SettingsBackend& store) {
    store.setValue(settingsKey(action, "_enabled"), JSONValue(enabled));
}

bool globallyEnabled(const SettingsBackend& store) {
    const std::optional<JSONValue> stored = store.storedValue(globalSwitchKey);
    return !(stored && stored->is_boolean() && !stored->get<bool>());
}

bool isEnabled(ShortcutAction action, const SettingsBackend& store) {
    return globallyEnabled(store) && isEnabledByItsOwnSwitch(action, store);
}

std::optional<ShortcutAction> conflictingAction(ShortcutAction action, const SettingsBackend& store) {
    if (!isEnabled(action, store))
        return std::nullopt;
    const ShortcutBinding keys = binding(action, store);
    for (const ShortcutAction other : allShortcutActions)
        if (other != action && isEnabledByItsOwnSwitch(other, store) && binding(other, store) == keys)
            return other;
    return std::nullopt;
}

} // namespace vidav::ShortcutActions
