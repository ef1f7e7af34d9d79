#include "Vidav/SettingsUI/ShortcutsPage.h"

#include "Vidav/L10n/L10n.h"

namespace vidav {

ShortcutsPage::ShortcutsPage(Services services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)) {
    l10nObserver_ = services_.l10n.addObserver([this] { changed(); });
    // The keys, the switches and the master switch, changed here or anywhere else.
    settingsObserver_ =
        services_.settings.observeKeyPrefix("shortcut", [this](const std::string&) { changed(); });
}

ShortcutsPage::~ShortcutsPage() {
    recorder_.stop();
    services_.settings.removeKeyObserver(settingsObserver_);
    services_.l10n.removeObserver(l10nObserver_);
}

bool ShortcutsPage::shortcutsEnabled() const {
    return ShortcutActions::globallyEnabled(services_.settings);
}

void ShortcutsPage::setShortcutsEnabled(bool enabled) {
    if (enabled == shortcutsEnabled())
        return;
    services_.settings.setValue(ShortcutActions::globalSwitchKey, JSONValue(enabled));
    changedSettings();
}

std::vector<ShortcutRow> ShortcutsPage::rows() const {
    const SettingsBackend& store = services_.settings;
    const L10n& l10n = services_.l10n;
    std::vector<ShortcutRow> rows;
    for (const ShortcutAction action : allShortcutActions) {
        ShortcutRow row;
        row.action = action;
        row.identity = std::string(rawValue(action)) + "-" + std::to_string(refreshKey_);
        row.title = l10n[ShortcutActions::titleKey(action)];
        const std::string descriptionKey = ShortcutActions::titleKey(action) + "_desc";
        if (std::string description = l10n[descriptionKey];
            !description.empty() && description != descriptionKey)
            row.description = std::move(description);
        if (const std::optional<ShortcutAction> other = ShortcutActions::conflictingAction(action, store))
            row.conflict = l10n["shortcut_conflict"] + " " + l10n[ShortcutActions::titleKey(*other)];
        if (recorder_.recording() == action)
            row.control = ShortcutRow::Control::recording;
        else if (ShortcutActions::isEnabledByItsOwnSwitch(action, store))
            row.control = ShortcutRow::Control::keyCap;
        row.keyCap = ShortcutActions::binding(action, store).displayString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void ShortcutsPage::startRecording(ShortcutAction action) {
    recorder_.stop();
    recorder_.start(action);
    changed();
}

bool ShortcutsPage::keyPressed(const RecorderKeyPress& key) {
    if (!recorder_.recording())
        return false;
    switch (recorder_.press(key, services_.settings)) {
    case ShortcutRecorder::Outcome::cancelled:
        changed();
        break;
    case ShortcutRecorder::Outcome::ignored:
        break;
    case ShortcutRecorder::Outcome::stored:
        changedSettings();
        break;
    }
    return true;
}

void ShortcutsPage::clear(ShortcutAction action) {
    ShortcutActions::setEnabled(action, false, services_.settings);
    changedSettings();
}

std::string ShortcutsPage::text(std::string_view key) const {
    return services_.l10n[key];
}

void ShortcutsPage::changedSettings() {
    ++refreshKey_;
    if (services_.reregisterShortcuts)
        services_.reregisterShortcuts();
    changed();
}

void ShortcutsPage::changed() const {
    if (onChange_)
        onChange_();
}

} // namespace vidav
