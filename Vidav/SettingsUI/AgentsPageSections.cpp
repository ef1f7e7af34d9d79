// The Agents page below the agent rows: the user's own agents and their form, and the settings of how hook
// events are treated. The settings live in the store the hook server and the application state read afresh
// for every event, so storing them is all the page does, except for the sub-session mode, which the cards on
// the panel follow at once.
#include "Vidav/SettingsUI/AgentsPage.h"

#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Settings/WebhookURL.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Text.h"

#include <set>
#include <utility>

namespace vidav {
namespace {

constexpr const char* kPluginSessionModeKey = "pluginSessionMode";
constexpr const char* kMaxToolHistoryKey = "maxToolHistory";
constexpr const char* kAutoApproveToolsKey = "autoApproveTools";
constexpr const char* kExcludedHookCwdKey = "excludedHookCwdSubstrings";
constexpr const char* kWebhookEnabledKey = "webhookEnabled";
constexpr const char* kWebhookURLKey = "webhookURL";
constexpr const char* kWebhookEventFilterKey = "webhookEventFilter";

} // namespace

std::string AgentsPage::storedText(const std::string& key) const {
    return services_.defaults.string(key).value_or("");
}

void AgentsPage::storeText(const std::string& key, std::string text) {
    services_.defaults.setValue(key, JSONValue(std::move(text)));
    changed();
}

// --- The user's own agents

std::vector<CustomCLIConfig> AgentsPage::customCLIConfigs() const {
    return ConfigInstaller::customCLIConfigs(services_.defaults);
}

std::string AgentsPage::customCLICaption(const CustomCLIConfig& config) {
    return config.source + " \u00B7 " + config.configPath;
}

std::string AgentsPage::removeLabel(const CustomCLIConfig& config) const {
    return services_.l10n["remove"] + " " + config.name;
}

void AgentsPage::setCustomName(std::string text) {
    customForm_.name = std::move(text);
    changed();
}

void AgentsPage::setCustomSource(std::string text) {
    customForm_.source = std::move(text);
    changed();
}

void AgentsPage::setCustomConfigPath(std::string text) {
    customForm_.configPath = std::move(text);
    changed();
}

void AgentsPage::setCustomConfigKey(std::string text) {
    customForm_.configKey = std::move(text);
    changed();
}

void AgentsPage::setCustomFormat(HookFormat format) {
    customForm_.format = format;
    changed();
}

void AgentsPage::addCustomCLI() {
    AgentHookMutation& mutation = services_.mutation;
    if (mutation.isBusy())
        return;
    mutation.begin(std::nullopt);
    const ConfigInstaller::AddResult added =
        ConfigInstaller::addCustomCLI(services_.defaults, customForm_.name, customForm_.source,
                                      customForm_.configPath, customForm_.format, customForm_.configKey);
    setStatus(added.message, !added.ok);
    if (!added.ok) {
        // Nothing was stored: the form keeps what the user typed.
        mutation.setBusy(false);
        mutation.setWritingSource(std::nullopt);
        return;
    }
    std::string source = lowercased(trimmed(customForm_.source));
    customForm_ = CustomCLIForm{};
    // The new agent is listed at once; its row in section 1 comes with the rebuild after the write.
    changed();
    services_.installer.setEnabled(std::move(source), true, [this, alive = alive_, &mutation](bool) {
        if (*alive) {
            finishAgentWrite();
            return;
        }
        mutation.setBusy(false);
        mutation.setWritingSource(std::nullopt);
    });
}

void AgentsPage::removeCustomCLI(const std::string& source) {
    AgentHookMutation& mutation = services_.mutation;
    if (mutation.isBusy())
        return;
    mutation.begin(std::nullopt);
    // Switched off first, while the agent is still known: switching off finds its file through its entry.
    services_.installer.setEnabled(source, false, [this, alive = alive_, &mutation, source](bool) {
        (void)ConfigInstaller::removeCustomCLI(services_.defaults, source);
        if (*alive) {
            finishAgentWrite();
            return;
        }
        mutation.setBusy(false);
        mutation.setWritingSource(std::nullopt);
    });
}

void AgentsPage::finishAgentWrite() {
    refreshCLIStatuses(true);
    ++refreshKey_;
    buildRows();
    services_.mutation.setBusy(false);
    services_.mutation.setWritingSource(std::nullopt);
    changed();
}

// --- Sessions

std::string AgentsPage::pluginSessionMode() const {
    return services_.defaults.string(kPluginSessionModeKey).value_or("merge");
}

void AgentsPage::setPluginSessionMode(const std::string& mode) {
    if (mode == pluginSessionMode())
        return;
    services_.defaults.setValue(kPluginSessionModeKey, JSONValue(mode));
    if (services_.applyPluginSessionMode)
        services_.applyPluginSessionMode();
    changed();
}

int AgentsPage::maxToolHistory() const {
    return static_cast<int>(services_.defaults.integer(kMaxToolHistoryKey).value_or(20));
}

void AgentsPage::setMaxToolHistory(int value) {
    services_.defaults.setValue(kMaxToolHistoryKey, JSONValue(value));
    changed();
}

// --- Auto-approve

bool AgentsPage::autoApproves(std::string_view tool) const {
    return SettingsManager::toolSet(storedText(kAutoApproveToolsKey)).contains(std::string(tool));
}

void AgentsPage::setAutoApproves(std::string_view tool, bool on) {
    std::set<std::string> tools = SettingsManager::toolSet(storedText(kAutoApproveToolsKey));
    if (on)
        tools.insert(std::string(tool));
    else
        tools.erase(std::string(tool));
    std::string list;
    for (const std::string& name : tools) {
        if (!list.empty())
            list += ',';
        list += name;
    }
    storeText(kAutoApproveToolsKey, std::move(list));
}

// --- The Claude folder, ignored folders, the webhook

std::string AgentsPage::claudeConfigDir() const {
    return storedText(std::string(ClaudeConfigPaths::preferenceKey));
}

void AgentsPage::setClaudeConfigDir(std::string text) {
    services_.defaults.setValue(std::string(ClaudeConfigPaths::preferenceKey), JSONValue(std::move(text)));
    // Every reader of the folder, the footer first, follows the field as it is typed.
    ClaudeConfigPaths::invalidateCache();
    changed();
}

std::string AgentsPage::claudeConfigDirInUse() const {
    return ClaudeConfigPaths::displayPath(ClaudeConfigPaths::configDir(), ConfigInstaller::homeDir());
}

std::string AgentsPage::excludedHookCwdSubstrings() const {
    return storedText(kExcludedHookCwdKey);
}

void AgentsPage::setExcludedHookCwdSubstrings(std::string text) {
    storeText(kExcludedHookCwdKey, std::move(text));
}

bool AgentsPage::webhookURLUnread() const {
    return !webhookTurnedOnThisRun_ && services_.defaults.boolean(kWebhookEnabledKey).value_or(false) &&
           trimmed(webhookURL()).empty() && services_.defaults.unreadableForThisRun(kWebhookURLKey);
}

bool AgentsPage::webhookEnabled() const {
    return services_.defaults.boolean(kWebhookEnabledKey).value_or(false) && !webhookURLUnread();
}

void AgentsPage::setWebhookEnabled(bool on) {
    if (on)
        webhookTurnedOnThisRun_ = true;
    services_.defaults.setValue(kWebhookEnabledKey, JSONValue(on));
    changed();
}

std::string AgentsPage::webhookURL() const {
    return storedText(kWebhookURLKey);
}

void AgentsPage::setWebhookURL(std::string text) {
    storeText(kWebhookURLKey, std::move(text));
}

std::string AgentsPage::webhookURLRefusal() const {
    const auto checked = checkWebhookURL(webhookURL());
    if (!checked && checked.error() == WebhookURLRefusal::plainHTTPOffLoopback)
        return services_.l10n["webhook_url_refused_http"];
    return {};
}

std::string AgentsPage::webhookURLKeptForThisRunOnly() const {
    if (!services_.defaults.keptForThisRunOnly(kWebhookURLKey))
        return {};
    return services_.l10n["webhook_url_memory_only"];
}

std::string AgentsPage::webhookOffWithoutURL() const {
    return webhookURLUnread() ? services_.l10n["webhook_url_unread"] : std::string();
}

std::string AgentsPage::webhookEventFilter() const {
    return storedText(kWebhookEventFilterKey);
}

void AgentsPage::setWebhookEventFilter(std::string text) {
    storeText(kWebhookEventFilterKey, std::move(text));
}

} // namespace vidav
