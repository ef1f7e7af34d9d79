#include "Vidav/SettingsUI/AboutPage.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "Vidav/WhatsNew/WhatsNewShowing.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/WhatsNew/WhatsNewDecision.h"

namespace vidav {

AboutPage::AboutPage(Services services) : services_(std::move(services)) {
    l10nObserver_ = services_.l10n.addObserver([this] { changed(); });
}

AboutPage::~AboutPage() {
    services_.l10n.removeObserver(l10nObserver_);
    alive_.reset();
}

void AboutPage::changed() const {
    if (onChange_)
        onChange_();
}

std::string AboutPage::versionLine() const {
    return services_.l10n.format("about_version", {services_.version, services_.build});
}

bool AboutPage::canCheckForUpdates() const {
    return services_.checkForUpdates && services_.checkForUpdates();
}

void AboutPage::checkForUpdates() const {
    if (!services_.checkForUpdates)
        return;
    if (const auto check = services_.checkForUpdates())
        check();
}

bool AboutPage::autoCheckEnabled() const {
    return services_.updaterControls && services_.updaterControls() != nullptr;
}

bool AboutPage::autoCheck() {
    if (!autoCheck_) {
        UpdaterControls* controls = services_.updaterControls ? services_.updaterControls() : nullptr;
        autoCheck_ = controls && controls->automaticallyChecksForUpdates();
    }
    return *autoCheck_;
}

void AboutPage::setAutoCheck(bool checks) {
    if (UpdaterControls* controls = services_.updaterControls ? services_.updaterControls() : nullptr) {
        controls->setAutomaticallyChecksForUpdates(checks);
        // The updater may keep another value than the one asked for; the toggle shows what it keeps.
        UpdaterControls* after = services_.updaterControls();
        autoCheck_ = after && after->automaticallyChecksForUpdates();
    } else {
        autoCheck_ = false;
    }
    changed();
}

std::optional<std::string> AboutPage::updatesFooter() const {
    if (!autoCheckEnabled())
        return services_.l10n["about_auto_check_unavailable"];
    if (services_.needsMoveNote && services_.needsMoveNote())
        return services_.l10n["move_to_applications_note"];
    return std::nullopt;
}

bool AboutPage::offersUsageStatistics() const {
    return services_.usageStatistics && services_.usageStatistics->hasAddress();
}

std::string AboutPage::usageStatisticsFootnote() const {
    return services_
        .l10n[offersUsageStatistics() ? "about_share_usage_stats_desc" : "about_share_usage_stats_none"];
}

bool AboutPage::shareUsageStatistics() const {
    return services_.usageStatistics && services_.usageStatistics->isEnabled();
}

void AboutPage::setShareUsageStatistics(bool share) {
    if (services_.usageStatistics)
        services_.usageStatistics->setEnabled(share);
    changed();
}

std::optional<WhatsNewEntry> AboutPage::whatsNewEntry() const {
    return services_.catalog->entryForAbout(services_.version);
}

std::string AboutPage::whatsNewTitle(const WhatsNewEntry& entry) const {
    return services_.l10n.format("about_whats_new", {entry.version});
}

void AboutPage::openWhatsNew(const WhatsNewEntry& entry) {
    // The window and the launch outlive the page, which may close before the notes are read.
    auto finish = [&defaults = services_.defaults, version = services_.version, whatsNew = services_.whatsNew,
                   entry] {
        WhatsNewMarkerStore(defaults).settle(version);
        const std::string reshow(WhatsNewLaunch::disclosureReshowKey);
        if (defaults.value(reshow))
            defaults.removeValue(reshow);
        if (whatsNew)
            whatsNew->show(entry);
    };
    if (services_.whatsNew)
        services_.whatsNew->loadReleaseNotes(std::move(finish));
    else
        finish();
}

void AboutPage::lookUpReleaseNotes() {
    if (!services_.background || !services_.mainQueue)
        return;
    const std::uint64_t generation = ++lookupGeneration_;
    ChangelogLoader::loadText(
        services_.background, *services_.mainQueue,
        [this, alive = std::weak_ptr<bool>(alive_), generation](std::optional<std::string> text) {
            if (alive.expired() || generation != lookupGeneration_)
                return;
            releaseNotes_ =
                text ? ReleaseNotes::sectionForRunningBuild(*text, services_.version, services_.build)
                     : std::nullopt;
            releaseNotesRead_ = true;
            changed();
        },
        services_.readNotes);
}

AboutPage::NotesState AboutPage::notesState() const {
    if (releaseNotes_)
        return NotesState::present;
    return releaseNotesRead_ ? NotesState::none : NotesState::loading;
}

std::vector<AboutPage::HelpRow> AboutPage::helpRows() const {
    const L10n& l10n = services_.l10n;
    const AboutLinks::Addresses& addresses = services_.addresses;
    std::vector<HelpRow> rows;
    const auto add = [&rows](std::string id, std::string title, std::string trailing,
                             const std::optional<std::string>& url) {
        if (url)
            rows.push_back({std::move(id), std::move(title), std::move(trailing), *url});
    };
    add("website", l10n["about_website"], "", AboutLinks::webAddress(addresses.website));
    add("creator", l10n["about_creator"], l10n["about_creator_name"],
        AboutLinks::webAddress(addresses.creator));
    add("community", l10n["about_join_community"], l10n["about_github"],
        AboutLinks::webAddress(addresses.discussions));
    add("bugReport", l10n["about_report_bug"], l10n["about_github"],
        AboutLinks::bugReportURL(addresses, services_.version, services_.build));
    add("feedback", l10n["about_send_feedback"], "",
        AboutLinks::mailURL(addresses,
                            l10n.format("about_feedback_subject", {services_.version, services_.build}), ""));
    add("support", l10n["about_support"], "", AboutLinks::supportURL(addresses));
    return rows;
}

void AboutPage::open(const std::string& url) const {
    // Only the addresses the page itself built are opened.
    for (const HelpRow& row : helpRows())
        if (row.url == url && services_.openURL)
            return services_.openURL(url);
}

void AboutPage::exportDiagnostics() const {
    if (services_.exportDiagnostics)
        services_.exportDiagnostics();
}

void AboutPage::quit() const {
    if (services_.quit)
        services_.quit();
}

} // namespace vidav
