#include "Vidav/Settings/SettingsManager.h"

#include "Vidav/Platform/KeyringSecretStore.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/SecretSettingsBackend.h"
#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/ProductName.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace vidav {

const JSONValue& SettingsManager::registeredDefaults() {
    static const JSONValue table = JSONValue{
        {"codexCLIAnswersEnabled", false},
        {"displayChoice", "auto"},
        {"allowHorizontalDrag", false},
        {"avoidMenuBarIcons", true},
        {"panelHorizontalOffset", 0.0},
        {"hideInFullscreen", true},
        {"hideWhenNoSession", false},
        {"smartSuppress", true},
        {"collapseOnMouseLeave", true},
        {"autoCollapseAfterSessionJump", false},
        {"pluginSessionMode", "merge"},
        {"hapticOnHover", false},
        {"hapticIntensity", 1},
        {"sessionTimeout", 360},
        {"sessionCleanupCustomArmed", false},
        {"maxVisibleSessions", 5},
        {"contentFontSize", 11},
        {"aiMessageLines", 1},
        {"notchHeightMode", "matchNotch"},
        {"customNotchHeight", 37.0},
        {"soundEnabled", false},
        {"soundVolume", 50},
        {"soundSessionStart", true},
        {"soundTaskComplete", true},
        {"soundTaskError", true},
        {"soundApprovalNeeded", true},
        {"soundPromptSubmit", false},
        {"soundBoot", true},
        {"soundBootChoice", "sunrise"},
        {"soundRoundComplete", false},
        {"quietHoursEnabled", false},
        {"quietHoursStart", 1320},
        {"quietHoursEnd", 480},
        {"showDeveloperDetails", false},
        {"showUsageStats", true},
        {"usageBridgeEnabled", false},
        {"rotationInterval", 5},
        {"maxToolHistory", 20},
        {"mascotSpeed", 100},
        {"creatureCollection", "celestial"},
        {"creatureSingleSpecies", ""},
        {"creatureIdleSpecies", ""},
        {"zidizeMascotMode", "atRest"},
        {"creatureRotationRodar", ""},
        {"panelHideWorking", false},
        {"panelHideIdle", false},
        {"panelHideDone", false},
        {"panelHidePending", false},
        {"panelPriorityFocus", false},
        {"panelFocusLens", false},
        {"panelFocusShowsWorking", true},
        {"panelFocusShowsPending", false},
        {"panelFocusShowsPriority", true},
        {"panelChipPending", true},
        {"panelChipIdle", true},
        {"panelChipDone", true},
        {"panelChipParked", true},
        {"pendingDecayHours", 12},
        {"pendingDecayCustomArmed", false},
        {"archiveRetentionHours", 168},
        {"showToolStatus", true},
        {"betaUpdates", false},
        {"showModelTag", true},
        {"showTimeTag", true},
        {"showSubagentsBox", true},
        {"conversationWellEnabled", true},
        {"conversationWellHover", false},
        {"conversationWellDwell", 1.5},
        {"conversationWellHeight", 140.0},
        {"conversationWellOnAskRows", true},
        {"collapsedWidthScale", 100},
        {"autoApproveTools", ""},
        {"excludedHookCwdSubstrings", ""},
        {"claude_config_dir", ""},
        {"webhookEnabled", false},
        {"webhookURL", ""},
        {"webhookEventFilter", ""},
        {"dismissOnOutsideClick", true},
        {"hiddenSessionCwdPatterns", ""},
        {"showHeadlessRuns", false},
        {"returnWindowHours", 168},
        {"virareCardFollowsAppearance", true},
        {"virareShowModelTag", true},
        {"virareShowTimeTag", true},
        {"virareChimeFollowsSound", true},
        {"virareAskChime", true},
        {"reminderDelayMinutes", 0},
        {"reminderIncludeNeedsYou", true},
        {"reminderIncludeCompleted", false},
        {"shortcutsEnabled", true},
        {"quietWhileFocus", false},
        {"quietWhileScreenLocked", false},
        {"quietWhileScreenShared", false},
        {"autoOpenOnQuestion", true},
    };
    return table;
}

void SettingsManager::registerDefaults(SettingsBackend& store) {
    store.registerDefaults(registeredDefaults());
}

SettingsManager::SettingsManager() {
    registerDefaults(SettingsStore::defaults());
}

std::shared_ptr<SettingsBackend> SettingsManager::shippedStore(std::shared_ptr<SaveQueue> saves) {
    return std::make_shared<SecretSettingsBackend>(
        std::make_shared<FileSettingsBackend>(FileSettingsBackend::standardPath(), secretKeys(),
                                              std::move(saves)),
        std::make_shared<KeyringSecretStore>(), secretKeys());
}

SettingsManager& SettingsManager::shared() {
    static SettingsManager instance;
    return instance;
}

std::filesystem::path SettingsManager::autostartEntryPath() {
    return FileSettingsBackend::configHome() / "autostart" / "vidav.desktop";
}

bool SettingsManager::launchAtLogin() {
    // An autostart entry is a few hundred bytes; anything far larger is not ours and starts nothing.
    const std::optional<std::string> entry = readSmallRegularFile(autostartEntryPath().string(), 64 * 1024);
    return entry && !autostartEntryHidden(*entry);
}

bool SettingsManager::autostartEntryHidden(std::string_view entry) {
    const auto trimmed = [](std::string_view text) {
        const auto first = text.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            return std::string_view();
        return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    };
    bool inMainGroup = false;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        const std::string_view line = trimmed(entry.substr(0, end));
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inMainGroup && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == "Hidden" &&
            trimmed(line.substr(equals + 1)) == "true")
            return true;
    }
    return false;
}

void SettingsManager::setLaunchAtLogin(bool enabled) {
    const auto path = autostartEntryPath();
    std::error_code error;
    if (!enabled) {
        std::filesystem::remove(path, error);
        return;
    }
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return;
    // A refusal is dropped: the getter reads the file, so the page shows the real state.
    (void)writeFileAtomically(path, autostartEntry(executable), 0644);
}

std::string SettingsManager::autostartEntry(const std::filesystem::path& executable) {
    // The link of a program whose file an upgrade replaced while it ran names the old file and says so.
    constexpr std::string_view deleted = " (deleted)";
    std::string_view program = executable.native();
    if (program.size() > deleted.size() && program.ends_with(deleted))
        program.remove_suffix(deleted.size());
    // Two layers of escapes: inside the quoted argument '"', '`', '$' and '\\' take a backslash; then the
    // value, a string, writes each backslash doubled and a line break, tab or return as "\\n", "\\t", "\\r".
    // A '%' would start a field code and is written "%%".
    std::string quoted;
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    std::string value = "\"";
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case '%':
            value += "%%";
            break;
        default:
            value += c;
        }
    }
    value += '"';
    return "[Desktop Entry]\nType=Application\nName=" + std::string(productName) + "\nExec=" + value +
           "\nX-GNOME-Autostart-enabled=true\n";
}

NotchHeightMode SettingsManager::notchHeightMode() const {
    const auto raw = SettingsStore::defaults().string("notchHeightMode").value_or("matchNotch");
    return enumFromRaw<NotchHeightMode>(raw).value_or(NotchHeightMode::matchNotch);
}

void SettingsManager::setNotchHeightMode(NotchHeightMode mode) {
    SettingsStore::defaults().setValue("notchHeightMode", std::string(rawValue(mode)));
}

std::set<std::string> SettingsManager::toolSet(std::string_view commaList) {
    std::set<std::string> tools;
    std::size_t start = 0;
    while (start <= commaList.size()) {
        auto end = commaList.find(',', start);
        if (end == std::string_view::npos)
            end = commaList.size();
        if (end > start)
            tools.emplace(commaList.substr(start, end - start));
        start = end + 1;
    }
    return tools;
}

std::set<std::string> SettingsManager::autoApproveTools() const {
    return toolSet(SettingsStore::defaults().string("autoApproveTools").value_or(""));
}

void SettingsManager::setAutoApproveTools(const std::set<std::string>& tools) {
    std::string list;
    for (const auto& tool : tools)
        list += (list.empty() ? "" : ",") + tool;
    SettingsStore::defaults().setValue("autoApproveTools", list);
}

std::string SettingsManager::displayChoice() const {
    auto stored = SettingsStore::defaults().string("displayChoice");
    return stored ? std::move(*stored) : std::string{{}};
}

bool SettingsManager::allowHorizontalDrag() const {
    auto stored = SettingsStore::defaults().boolean("allowHorizontalDrag");
    return stored ? *stored : bool{false};
}

void SettingsManager::setAllowHorizontalDrag(bool value) {
    SettingsStore::defaults().setValue("allowHorizontalDrag", value);
}

bool SettingsManager::avoidMenuBarIcons() const {
    auto stored = SettingsStore::defaults().boolean("avoidMenuBarIcons");
    return stored ? *stored : bool{false};
}

void SettingsManager::setAvoidMenuBarIcons(bool value) {
    SettingsStore::defaults().setValue("avoidMenuBarIcons", value);
}

double SettingsManager::panelHorizontalOffset() const {
    auto stored = SettingsStore::defaults().number("panelHorizontalOffset");
    return stored ? *stored : double{0};
}

void SettingsManager::setPanelHorizontalOffset(double value) {
    SettingsStore::defaults().setValue("panelHorizontalOffset", value);
}

bool SettingsManager::hideInFullscreen() const {
    auto stored = SettingsStore::defaults().boolean("hideInFullscreen");
    return stored ? *stored : bool{false};
}

void SettingsManager::setHideInFullscreen(bool value) {
    SettingsStore::defaults().setValue("hideInFullscreen", value);
}

bool SettingsManager::hideWhenNoSession() const {
    auto stored = SettingsStore::defaults().boolean("hideWhenNoSession");
    return stored ? *stored : bool{false};
}

bool SettingsManager::smartSuppress() const {
    auto stored = SettingsStore::defaults().boolean("smartSuppress");
    return stored ? *stored : bool{false};
}

bool SettingsManager::collapseOnMouseLeave() const {
    auto stored = SettingsStore::defaults().boolean("collapseOnMouseLeave");
    return stored ? *stored : bool{false};
}

int SettingsManager::sessionTimeout() const {
    auto stored = SettingsStore::defaults().integer("sessionTimeout");
    return stored ? static_cast<int>(*stored) : int{0};
}

void SettingsManager::setSessionTimeout(int value) {
    SettingsStore::defaults().setValue("sessionTimeout", value);
}

int SettingsManager::pendingDecayHours() const {
    auto stored = SettingsStore::defaults().integer("pendingDecayHours");
    return stored ? static_cast<int>(*stored) : int{0};
}

int SettingsManager::archiveRetentionHours() const {
    auto stored = SettingsStore::defaults().integer("archiveRetentionHours");
    return stored ? static_cast<int>(*stored) : int{0};
}

bool SettingsManager::panelChipParked() const {
    auto stored = SettingsStore::defaults().boolean("panelChipParked");
    return stored ? *stored : bool{false};
}

int SettingsManager::contentFontSize() const {
    auto stored = SettingsStore::defaults().integer("contentFontSize");
    return stored ? static_cast<int>(*stored) : int{0};
}

double SettingsManager::customNotchHeight() const {
    auto stored = SettingsStore::defaults().number("customNotchHeight");
    return stored ? *stored : double{0};
}

void SettingsManager::setCustomNotchHeight(double value) {
    SettingsStore::defaults().setValue("customNotchHeight", value);
}

int SettingsManager::maxToolHistory() const {
    auto stored = SettingsStore::defaults().integer("maxToolHistory");
    return stored ? static_cast<int>(*stored) : int{0};
}

void SettingsManager::setMaxToolHistory(int value) {
    SettingsStore::defaults().setValue("maxToolHistory", value);
}

int SettingsManager::rotationInterval() const {
    auto stored = SettingsStore::defaults().integer("rotationInterval");
    return stored ? static_cast<int>(*stored) : int{0};
}

std::string SettingsManager::excludedHookCwdSubstrings() const {
    auto stored = SettingsStore::defaults().string("excludedHookCwdSubstrings");
    return stored ? std::move(*stored) : std::string{{}};
}

void SettingsManager::setExcludedHookCwdSubstrings(const std::string& value) {
    SettingsStore::defaults().setValue("excludedHookCwdSubstrings", value);
}

std::string SettingsManager::claudeConfigDir() const {
    auto stored = SettingsStore::defaults().string("claude_config_dir");
    return stored ? std::move(*stored) : std::string{{}};
}

void SettingsManager::setClaudeConfigDir(const std::string& value) {
    SettingsStore::defaults().setValue("claude_config_dir", value);
}

int SettingsManager::maxVisibleSessions() const {
    auto stored = SettingsStore::defaults().integer("maxVisibleSessions");
    return stored ? static_cast<int>(*stored) : int{0};
}

bool SettingsManager::showUsageStats() const {
    auto stored = SettingsStore::defaults().boolean("showUsageStats");
    return stored ? *stored : bool{false};
}

int SettingsManager::collapsedWidthScale() const {
    auto stored = SettingsStore::defaults().integer("collapsedWidthScale");
    return stored ? static_cast<int>(*stored) : int{0};
}

bool SettingsManager::usageBridgeEnabled() const {
    auto stored = SettingsStore::defaults().boolean("usageBridgeEnabled");
    return stored ? *stored : bool{false};
}

void SettingsManager::setUsageBridgeEnabled(bool value) {
    SettingsStore::defaults().setValue("usageBridgeEnabled", value);
}

bool SettingsManager::usageBridgeOfferDone() const {
    auto stored = SettingsStore::defaults().boolean("usageBridgeOfferDone");
    return stored ? *stored : bool{false};
}

} // namespace vidav
