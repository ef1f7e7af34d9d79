// The application's settings: the one table of every setting's default, and the typed accessors.
#pragma once

#include "Vidav/Settings/NotchHeightMode.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class SaveQueue;

/// The first use of `shared()` registers every setting's default in `SettingsStore::defaults()`; registered
/// values are never stored, and a value the user set always wins. Accessors read and write the store in
/// force at the time of the call.
class SettingsManager {
public:
    /// The one instance; created, and the table registered, on first access (thread-safely).
    static SettingsManager& shared();

    /// Every setting's default, in registration order.
    static const JSONValue& registeredDefaults();
    /// Registers the table in `store` (the entry point runs the migrations before this).
    static void registerDefaults(SettingsBackend& store);
    /// The keys whose values are secrets: kept in the desktop's keyring, never in the settings file.
    static std::set<std::string> secretKeys() { return {"webhookURL"}; }
    /// The application's store: the settings file, written and flushed on `saves`, with the secrets in the
    /// desktop's keyring; the file never holds one, even while the keyring is away.
    static std::shared_ptr<SettingsBackend> shippedStore(std::shared_ptr<SaveQueue> saves);

    /// Whether the application starts at login: an XDG autostart entry for it exists and is not hidden.
    /// Setting it writes or removes that entry; a failure is dropped, and the getter shows the real state.
    /// Static: they read no setting, so a caller need not register the defaults to ask.
    static bool launchAtLogin();
    static void setLaunchAtLogin(bool enabled);
    /// The autostart entry's file: "$XDG_CONFIG_HOME/autostart/vidav.desktop".
    static std::filesystem::path autostartEntryPath();
    /// Whether an entry's main group says "Hidden=true", which desktops take as the entry removed.
    static bool autostartEntryHidden(std::string_view entry);
    /// The autostart entry that starts `executable` (without the " (deleted)" an upgraded program's link
    /// shows), its path written as one quoted argument of "Exec=" with the Desktop Entry escapes.
    static std::string autostartEntry(const std::filesystem::path& executable);

    /// The exact raw value of "notchHeightMode"; anything else, absent included, reads as `matchNotch`.
    NotchHeightMode notchHeightMode() const;
    void setNotchHeightMode(NotchHeightMode mode);

    /// The names in the comma list "autoApproveTools": empty pieces dropped, pieces not trimmed.
    std::set<std::string> autoApproveTools() const;
    /// Stores the names as a comma list, in the set's order.
    void setAutoApproveTools(const std::set<std::string>& tools);
    /// The set a comma list stands for.
    static std::set<std::string> toolSet(std::string_view commaList);

    // Plain typed reads and writes of the like-named keys ("claude_config_dir" for claudeConfigDir); a value
    // of another type reads as the type's zero.
    std::string displayChoice() const;
    bool allowHorizontalDrag() const;
    void setAllowHorizontalDrag(bool value);
    bool avoidMenuBarIcons() const;
    void setAvoidMenuBarIcons(bool value);
    double panelHorizontalOffset() const;
    void setPanelHorizontalOffset(double value);
    bool hideInFullscreen() const;
    void setHideInFullscreen(bool value);
    bool hideWhenNoSession() const;
    bool smartSuppress() const;
    bool collapseOnMouseLeave() const;
    int sessionTimeout() const;
    void setSessionTimeout(int value);
    int pendingDecayHours() const;
    int archiveRetentionHours() const;
    bool panelChipParked() const;
    int contentFontSize() const;
    double customNotchHeight() const;
    void setCustomNotchHeight(double value);
    int maxToolHistory() const;
    void setMaxToolHistory(int value);
    int rotationInterval() const;
    std::string excludedHookCwdSubstrings() const;
    void setExcludedHookCwdSubstrings(const std::string& value);
    std::string claudeConfigDir() const;
    void setClaudeConfigDir(const std::string& value);
    int maxVisibleSessions() const;
    bool showUsageStats() const;
    int collapsedWidthScale() const;
    bool usageBridgeEnabled() const;
    void setUsageBridgeEnabled(bool value);
    bool usageBridgeOfferDone() const;

private:
    SettingsManager();
};

} // namespace vidav
