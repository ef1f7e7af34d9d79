// The what's-new window: one catalogue entry as a dark card on the desk window base, this build's release
// notes behind its "Release Notes" button, and, for the entry that discloses the usage statistics, the record
// that the disclosure was seen once the window is closed in the ordinary way (quitting does not count).
#pragma once

#include "Vidav/DeskWindow/DeskWindowController.h"
#include "Vidav/WhatsNew/WhatsNewCatalog.h"
#include "Vidav/WhatsNew/WhatsNewShowing.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class SettingsBackend;

/// On the main thread.
class WhatsNewWindowController final : public DeskWindowController, public WhatsNewShowing {
public:
    struct Links {
        /// The suite the disclosure is recorded in.
        SettingsBackend* defaults = nullptr;
        /// Whether this build may send usage statistics; without it nothing of the disclosure is recorded.
        std::function<bool()> allowsSending;
        /// Runs a task off the main thread; `readNotes` runs there and its answer comes back on `mainQueue`.
        std::function<void(std::function<void()>)> background;
        MainQueue* mainQueue = nullptr;
        /// This build's section of the release notes (else the "Unreleased" one), none without either.
        std::function<std::optional<std::string>()> readNotes;
        /// Sets the open window's title (the base titles a window only when it builds one).
        std::function<void(const std::string&)> setWindowTitle;
    };

    /// The one controller, made on first use with every field empty.
    static WhatsNewWindowController& shared();
    WhatsNewWindowController() = default;

    void setLinks(Links links) { links_ = std::move(links); }

    DeskSize contentSize() const override { return {580, 360}; }
    DeskAppearance windowAppearance() const override { return DeskAppearance::dark; }
    ThemeColor backgroundColor() const override;
    std::string windowTitleKey() const override { return "whats_new_title"; }

    /// Reads this build's release notes off the main thread and keeps them, then runs `done` on it. The
    /// window's content reads the notes when it is built, so callers wait for this before `show`.
    void loadReleaseNotes(std::function<void()> done) override;
    /// Shows the window for `entry`, or fronts the open one and retitles it without rebuilding its content.
    void show(const WhatsNewEntry& entry) override;
    /// The window's "Got it", Escape and close button.
    void dismiss() { close(); }
    /// The application is terminating: a window closed from now on records nothing.
    void applicationWillTerminate() { isQuitting_ = true; }

    const std::optional<WhatsNewEntry>& entry() const { return entry_; }
    const std::optional<std::string>& releaseNotes() const { return releaseNotes_; }
    /// "What's new in Quillmere <version>".
    static std::string title(const WhatsNewEntry& entry);

private:
    void recordDisclosureWhenClosed();

    Links links_;
    std::optional<WhatsNewEntry> entry_;
    std::optional<std::string> releaseNotes_;
    bool isQuitting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
