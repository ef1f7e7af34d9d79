#include "Vidav/SettingsUI/CLIStatusRow.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <utility>

namespace vidav {
namespace {

/// What a write reads back on the installer queue, right after it.
struct RowWriteResult {
    bool ok = false;
    bool enabled = false;
    bool installed = false;
    bool removable = false;
};

} // namespace

CLIStatusRow::CLIStatusRow(Inputs inputs, AgentHookMutation& mutation, InstallerQueue& installer,
                           SettingsBackend& defaults, std::function<void(bool)> onToggle)
    : inputs_(std::move(inputs)), mutation_(mutation), installer_(installer), defaults_(defaults),
      onToggle_(std::move(onToggle)) {
    const bool exists = inputs_.exists;
    enabled_ =
        ConfigInstaller::isEnabled(inputs_.source, defaults_, [exists](std::string_view) { return exists; });
    mutationObserver_ = mutation_.addObserver([this] { changed(); });
}

CLIStatusRow::~CLIStatusRow() {
    *alive_ = false;
    mutation_.removeObserver(mutationObserver_);
}

bool CLIStatusRow::changing() const {
    return mutation_.writingSource() == inputs_.source;
}

bool CLIStatusRow::hooksPresent() const {
    if (removableAfterAction_)
        return *removableAfterAction_;
    if (inputs_.removableHooks)
        return *inputs_.removableHooks;
    return installedNow();
}

bool CLIStatusRow::canRemoveHooks() const {
    return hooksPresent() || failure() == "hooks_remove_failed";
}

CLIStatusRow::StatusLine CLIStatusRow::statusLine() const {
    if (!inputs_.exists)
        return StatusLine::notDetected;
    if (installedNow())
        return StatusLine::configPath;
    if (enabled_ && !isClaude())
        return StatusLine::hooksNotInstalled;
    return StatusLine::none;
}

std::optional<std::string> CLIStatusRow::failure() const {
    return mutation_.failure(inputs_.source);
}

std::optional<std::string> CLIStatusRow::problem() const {
    if (!enabled_ || installedNow())
        return std::nullopt;
    return problem_;
}

bool CLIStatusRow::showsHooksCaption() const {
    return hooksPresent() || failure() != "hooks_remove_failed";
}

bool CLIStatusRow::showsRemoveRetry() const {
    return failure() && !isClaude() && !enabled_;
}

void CLIStatusRow::setInstalled(bool installed) {
    if (installed == inputs_.installed)
        return;
    inputs_.installed = installed;
    installedAfterAction_.reset();
    changed();
}

void CLIStatusRow::setRemovableHooks(std::optional<bool> removable) {
    if (removable == inputs_.removableHooks)
        return;
    inputs_.removableHooks = removable;
    removableAfterAction_.reset();
    changed();
}

void CLIStatusRow::setProblem(std::optional<std::string> problem) {
    if (problem == problem_)
        return;
    problem_ = std::move(problem);
    changed();
}

void CLIStatusRow::changeEnabled(bool on) {
    if (changing() || mutation_.isBusy())
        return;
    if (isClaude()) {
        // The sessions switch: stored at once, Claude's hooks untouched.
        ConfigInstaller::setClaudeSessionsEnabled(on, defaults_);
        enabled_ = on;
        changed();
        if (onToggle_)
            onToggle_(on);
        return;
    }
    if (!mutation_.begin(inputs_.source))
        return;
    std::string source = inputs_.source;
    installer_.run<RowWriteResult>(
        [source, on, &defaults = defaults_] {
            RowWriteResult result;
            result.ok = ConfigInstaller::setEnabled(source, on, defaults);
            result.enabled = ConfigInstaller::isEnabled(source, defaults);
            result.installed = ConfigInstaller::isInstalled(source, &defaults);
            return result;
        },
        [this, alive = alive_, source, on, &mutation = mutation_](RowWriteResult result) {
            if (*alive) {
                enabled_ = result.enabled;
                installedAfterAction_ = result.installed;
            }
            if (!result.ok) {
                if (source == "codex")
                    mutation.setFailure(source,
                                        on ? "onboarding_codex_error" : "onboarding_codex_disconnect_error");
                else
                    mutation.setFailure(source, on ? "install_failed" : "hooks_remove_failed");
            }
            if (*alive && onToggle_)
                onToggle_(result.enabled);
            mutation.setBusy(false);
            mutation.setWritingSource(std::nullopt);
            if (*alive)
                changed();
        });
}

void CLIStatusRow::changeClaudeHooks(bool on) {
    if (changing() || !mutation_.begin(inputs_.source))
        return;
    std::string source = inputs_.source;
    installer_.run<RowWriteResult>(
        [on, &defaults = defaults_] {
            RowWriteResult result;
            result.ok = ConfigInstaller::setClaudeHooksEnabled(on, defaults);
            result.installed = ConfigInstaller::isInstalled("claude", &defaults);
            result.removable = ConfigInstaller::claudeHooksRemovable();
            return result;
        },
        [this, alive = alive_, source, on, &mutation = mutation_](RowWriteResult result) {
            if (*alive) {
                installedAfterAction_ = result.installed;
                removableAfterAction_ = result.removable;
            }
            if (!result.ok)
                mutation.setFailure(source, on ? "install_failed" : "hooks_remove_failed");
            if (*alive && onToggle_)
                onToggle_(enabled_);
            mutation.setBusy(false);
            mutation.setWritingSource(std::nullopt);
            if (*alive)
                changed();
        });
}

void CLIStatusRow::changed() {
    if (onChange_)
        onChange_();
}

} // namespace vidav
