#include "Vidav/SettingsUI/AgentHookMutation.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav {

AgentHookMutation& AgentHookMutation::shared() {
    static AgentHookMutation instance;
    return instance;
}

void AgentHookMutation::setBusy(bool busy) {
    if (isBusy_ == busy)
        return;
    isBusy_ = busy;
    changed();
}

void AgentHookMutation::setWritingSource(std::optional<std::string> source) {
    if (writingSource_ == source)
        return;
    writingSource_ = std::move(source);
    changed();
}

void AgentHookMutation::setFailure(const std::string& source, std::string message) {
    failures_[source] = std::move(message);
    changed();
}

bool AgentHookMutation::begin(std::optional<std::string> source) {
    if (isBusy_)
        return false;
    isBusy_ = true;
    if (source)
        failures_.erase(*source);
    writingSource_ = std::move(source);
    changed();
    return true;
}

std::optional<std::string> AgentHookMutation::failure(std::string_view source) const {
    const auto found = failures_.find(std::string(source));
    if (found == failures_.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> AgentHookMutation::failingRowsWithHooksOn(const SettingsBackend& defaults) const {
    std::vector<std::string> rows;
    for (const auto& [source, message] : failures_) {
        const bool on = source == "claude" && defaults.value("cli_hooks_enabled_claude")
                            ? defaults.boolean("cli_hooks_enabled_claude").value_or(false)
                            : ConfigInstaller::isEnabled(source, defaults);
        if (on)
            rows.push_back(source);
    }
    return rows;
}

void AgentHookMutation::clearFailures(const std::vector<std::string>& sources) {
    bool removed = false;
    for (const std::string& source : sources)
        removed = failures_.erase(source) > 0 || removed;
    if (removed)
        changed();
}

std::size_t AgentHookMutation::addObserver(Observer observer) {
    observers_.emplace(nextObserverId_, std::move(observer));
    return nextObserverId_++;
}

void AgentHookMutation::removeObserver(std::size_t id) {
    observers_.erase(id);
}

void AgentHookMutation::changed() {
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

} // namespace vidav
