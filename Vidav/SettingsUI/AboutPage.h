// The About page's state: the version line, the updater's controls (absent here, so they show disabled), the
// usage-report switch, the what's-new and release-notes rows, the help links, and the page's actions.
#pragma once

#include "Vidav/SettingsUI/AboutLinks.h"
#include "Vidav/SettingsUI/ChangelogLoader.h"
#include "Vidav/WhatsNew/WhatsNewCatalog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class L10n;
class MainQueue;
class SettingsBackend;
class UpdaterControls;
class UsageStatistics;
class WhatsNewShowing;

/// On the main thread. Built afresh each time the page shows, so its state starts anew.
class AboutPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        std::string version;
        std::string build;
        /// Absent without a usage-statistics service: the switch is off and does nothing.
        UsageStatistics* usageStatistics = nullptr;
        /// The updater's interactive check and its automatic-check switch, both absent when no updater runs.
        std::function<std::function<void()>()> checkForUpdates;
        std::function<UpdaterControls*()> updaterControls;
        /// Whether the application runs where it cannot be updated.
        std::function<bool()> needsMoveNote;
        AboutLinks::Addresses addresses;
        const WhatsNewCatalog* catalog = &WhatsNewCatalog::shipped();
        /// The release notes' reading, off the main thread.
        ChangelogLoader::Background background;
        MainQueue* mainQueue = nullptr;
        ChangelogLoader::Reader readNotes = ChangelogLoader::readShipped;
        /// The what's-new window, which outlives the page: its notes loaded, then shown.
        WhatsNewShowing* whatsNew = nullptr;
        std::function<void(const std::string& url)> openURL;
        std::function<void()> exportDiagnostics;
        std::function<void()> quit;
    };

    enum class NotesState { loading, none, present };

    struct HelpRow {
        std::string id;
        std::string title;
        /// Shown at the row's end ("GitHub"); empty for none.
        std::string trailing;
        std::string url;
        bool operator==(const HelpRow&) const = default;
    };

    explicit AboutPage(Services services);
    ~AboutPage();
    AboutPage(const AboutPage&) = delete;
    AboutPage& operator=(const AboutPage&) = delete;

    /// Runs after the language, a switch or the release notes changed.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    std::string versionLine() const;

    bool canCheckForUpdates() const;
    void checkForUpdates() const;
    bool autoCheckEnabled() const;
    /// What the updater held when first asked, then after each write, as read back.
    bool autoCheck();
    void setAutoCheck(bool checks);
    /// "This build cannot check for updates." without an updater, the move note where updates cannot land,
    /// else none.
    std::optional<std::string> updatesFooter() const;

    /// The switch shows only in a build that names an address to send to.
    bool offersUsageStatistics() const;
    bool shareUsageStatistics() const;
    void setShareUsageStatistics(bool share);
    /// What is sent and when beside the switch; "This build sends no usage statistics." without it.
    std::string usageStatisticsFootnote() const;

    /// The entry the what's-new row opens: the newest of the running version's family, which may be older.
    std::optional<WhatsNewEntry> whatsNewEntry() const;
    /// "What's new in <the entry's version>".
    std::string whatsNewTitle(const WhatsNewEntry& entry) const;
    /// Loads the window's notes, settles the marker at the running version, clears the re-show flag, then
    /// shows the window with `entry`.
    void openWhatsNew(const WhatsNewEntry& entry);

    /// Looks the release notes up again (each time the page shows); a lookup the page no longer waits for
    /// lands nowhere.
    void lookUpReleaseNotes();
    /// The page hid: the lookup running is dropped.
    void cancelLookup() { ++lookupGeneration_; }
    NotesState notesState() const;
    const std::optional<std::string>& releaseNotes() const { return releaseNotes_; }

    /// The help section's rows, in order; a row whose address does not parse is left out.
    std::vector<HelpRow> helpRows() const;
    void open(const std::string& url) const;
    void exportDiagnostics() const;
    void quit() const;

private:
    void changed() const;

    Services services_;
    std::function<void()> onChange_;
    std::uint64_t l10nObserver_ = 0;
    std::optional<bool> autoCheck_;
    std::optional<std::string> releaseNotes_;
    bool releaseNotesRead_ = false;
    std::uint64_t lookupGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
