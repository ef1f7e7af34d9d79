// One agent's row on the agents page: whether our hooks are in its configuration, its switch, and what went
// wrong with its last write. Writes run on the installer queue, one at a time across the page through
// AgentHookMutation; the switch moves only when the write has ended, to the value read back.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class AgentHookMutation;
class InstallerQueue;
class SettingsBackend;

class CLIStatusRow {
public:
    struct Inputs {
        std::string name;
        std::string source;
        std::string configPath; ///< as shown, the home written "~"
        std::string fullPath;   ///< the same file, absolute, for revealing it
        bool installed = false;
        bool exists = false;
        std::optional<bool> removableHooks; ///< Claude's row only
    };
    /// What a row shows on its status line under the name.
    enum class StatusLine { notDetected, configPath, hooksNotInstalled, none };

    /// `onToggle` is told the switch's value after each change of this row has ended.
    CLIStatusRow(Inputs inputs, AgentHookMutation& mutation, InstallerQueue& installer,
                 SettingsBackend& defaults, std::function<void(bool)> onToggle);
    ~CLIStatusRow();
    CLIStatusRow(const CLIStatusRow&) = delete;
    CLIStatusRow& operator=(const CLIStatusRow&) = delete;

    const Inputs& inputs() const { return inputs_; }
    bool enabled() const { return enabled_; }
    /// This row's write runs: the whole row is disabled.
    bool changing() const;
    bool installedNow() const { return installedAfterAction_.value_or(inputs_.installed); }
    /// Claude's hooks line: our entries are in Claude's settings.
    bool hooksPresent() const;
    bool canRemoveHooks() const;
    bool showsSwitch() const { return inputs_.exists; }
    bool isClaude() const { return inputs_.source == "claude"; }
    bool isCodex() const { return inputs_.source == "codex"; }
    /// Codex present and off: "Codex detected · Enable".
    bool showsCodexEnable() const { return isCodex() && inputs_.exists && !enabled_; }
    StatusLine statusLine() const;
    /// The L10n key of the last failed write of this source.
    std::optional<std::string> failure() const;
    /// Why this switched-on row's entries are not in place, as its files tell (set from the status walk).
    std::optional<std::string> problem() const;
    /// Claude's hooks line caption is left out after a failed removal with no hooks left.
    bool showsHooksCaption() const;
    /// A switched-off non-Claude row with a failure offers to remove its hooks again.
    bool showsRemoveRetry() const;

    /// A fresh walk answer: replaces what the row read after its own write when it differs.
    void setInstalled(bool installed);
    void setRemovableHooks(std::optional<bool> removable);
    /// A fresh walk's account of why the entries are not in place; absent when it has none.
    void setProblem(std::optional<std::string> problem);

    /// The switch (and Codex's "Enable"): dropped while any hook write runs.
    void changeEnabled(bool on);
    /// Claude's hooks button: installs (true) or removes (false) Claude's hooks.
    void changeClaudeHooks(bool on);

    /// Called after every change of what the row shows.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed();

    Inputs inputs_;
    AgentHookMutation& mutation_;
    InstallerQueue& installer_;
    SettingsBackend& defaults_;
    std::function<void(bool)> onToggle_;
    std::function<void()> onChange_;
    bool enabled_ = false;
    std::optional<bool> installedAfterAction_;
    std::optional<bool> removableAfterAction_;
    std::optional<std::string> problem_;
    std::size_t mutationObserver_ = 0;
    /// Outlives the row, so a write that ends after the row is gone finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
