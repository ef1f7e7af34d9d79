#include "Vidav/SettingsUI/SettingsViewState.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"

namespace vidav {

SettingsViewState::Inputs SettingsViewState::Inputs::processWide(SettingsWindowController& controller) {
    return Inputs{L10n::shared(), SettingsNavigation::shared(), controller, CreatureCast::shared()};
}

SettingsViewState::SettingsViewState(Inputs inputs, std::function<void()> onChange)
    : inputs_(std::move(inputs)), onChange_(std::move(onChange)) {
    l10nObserver_ = inputs_.l10n.addObserver([this] {
        if (shown_)
            retitle();
        changed();
    });
    // A request made while the window is open is taken at once; the reset to none finds nothing to do.
    navigationObserver_ = inputs_.navigation.addObserver([this] {
        if (shown_)
            takeRequest();
    });
    castObserver_ = inputs_.cast.addObserver([this] { changed(); });
}

SettingsViewState::~SettingsViewState() {
    inputs_.l10n.removeObserver(l10nObserver_);
    inputs_.navigation.removeObserver(navigationObserver_);
    inputs_.cast.removeObserver(castObserver_);
}

void SettingsViewState::contentShown() {
    shown_ = true;
    takeRequest();
    retitle();
}

void SettingsViewState::contentHidden() {
    shown_ = false;
}

void SettingsViewState::takeRequest() {
    const auto requested = inputs_.navigation.requestedPage();
    if (!requested)
        return;
    inputs_.navigation.setRequestedPage(std::nullopt);
    select(*requested);
}

void SettingsViewState::select(SettingsPage page) {
    const bool differs = page != selectedPage_;
    selectedPage_ = page;
    if (!differs)
        return;
    if (shown_)
        retitle();
    changed();
}

void SettingsViewState::setSearchText(std::string text) {
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    changed();
}

std::vector<SidebarGroup> SettingsViewState::visibleGroups() const {
    const auto& controller = inputs_.controller;
    const auto matching = SettingsSearch::pages(
        searchText_, [this](std::string_view key) { return inputs_.l10n[key]; },
        [&controller](SettingsPage page) { return SettingsSearch::searchableRowKeys(page, controller); },
        inputs_.agentNames);
    return SettingsSearch::visibleGroups(matching);
}

std::string SettingsViewState::title(SettingsPage page) const {
    return inputs_.l10n[SettingsPages::titleKey(page)];
}

std::string SettingsViewState::searchPlaceholder() const {
    return inputs_.l10n["settings_search"];
}

std::string SettingsViewState::pageBody(SettingsPage page) {
    switch (page) {
    case SettingsPage::general:
        return "GeneralPage";
    case SettingsPage::mascots:
        return "MascotsPage";
    case SettingsPage::appearance:
        return "AppearancePage";
    case SettingsPage::behavior:
        return "BehaviorPage";
    case SettingsPage::focus:
        return "FocusPage";
    case SettingsPage::notifications:
        return "NotificationsPage";
    case SettingsPage::sound:
        return "SoundPage";
    case SettingsPage::shortcuts:
        return "ShortcutsPage";
    case SettingsPage::virare:
    case SettingsPage::claudechat:
        return "VirarePage";
    case SettingsPage::agents:
        return "AgentsPage";
    case SettingsPage::usage:
        return "UsagePage";
    case SettingsPage::remote:
        return "RemoteHostsPage";
    case SettingsPage::labs:
        return "LabsPage";
    case SettingsPage::about:
        return "AboutPage";
    }
    return "GeneralPage";
}

std::vector<SettingsFootOption> SettingsViewState::footOptions() const {
    std::vector<SettingsFootOption> options{{inputs_.l10n["creature_idle_inherit"], "", ""},
                                            {inputs_.l10n["collection_rodar_classic"], "rodar-classic", ""}};
    for (const auto& group : inputs_.cast.speciesOptions(inputs_.l10n))
        for (const auto& [id, name] : group.species)
            options.push_back({name, id, group.title});
    return options;
}

std::string SettingsViewState::idleSpecies() const {
    return inputs_.cast.idleSpeciesID();
}

void SettingsViewState::chooseIdleSpecies(const std::string& value) {
    inputs_.cast.setIdleSpecies(value);
}

std::string SettingsViewState::footTooltip() const {
    return inputs_.l10n["creature_idle_pick"];
}

void SettingsViewState::retitle() const {
    inputs_.controller.updateTitle(title(selectedPage_));
}

void SettingsViewState::changed() const {
    if (onChange_)
        onChange_();
}

} // namespace vidav
