// What the settings window shows: the selected page, the search text, the sidebar's rows, the header, the
// window's title and the mascot menu at the sidebar's foot. The QML view binds to it and decides nothing.
#pragma once

#include "Vidav/SettingsUI/SettingsPage.h"
#include "Vidav/SettingsUI/SettingsSearch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class CreatureCast;
class L10n;
class SettingsNavigation;
class SettingsWindowController;

/// One choice of the sidebar foot's mascot menu; `section` names the collection a species belongs to.
struct SettingsFootOption {
    std::string title;
    std::string value;
    std::string section;
    bool operator==(const SettingsFootOption&) const = default;
};

class SettingsViewState {
public:
    struct Inputs {
        L10n& l10n;
        SettingsNavigation& navigation;
        SettingsWindowController& controller;
        CreatureCast& cast;
        SettingsSearch::AgentNames agentNames = SettingsSearch::installedAgentNames;

        /// The application's: the process's one language, navigation and creature cast, over `controller`.
        static Inputs processWide(SettingsWindowController& controller);
    };

    /// `onChange` runs after anything shown changed: selection, search, language or the idle species.
    SettingsViewState(Inputs inputs, std::function<void()> onChange);
    ~SettingsViewState();
    SettingsViewState(const SettingsViewState&) = delete;
    SettingsViewState& operator=(const SettingsViewState&) = delete;

    /// The content is on screen: a pending request selects its page, and the window takes the page's title.
    void contentShown();
    /// The window closed: its view takes no more requests and retitles nothing, though it may outlive the
    /// close for a turn.
    void contentHidden();

    SettingsPage selectedPage() const { return selectedPage_; }
    /// Selects `page` (a sidebar click, a page's select callback) and retitles the window.
    void select(SettingsPage page);

    const std::string& searchText() const { return searchText_; }
    /// Narrows the sidebar; the selection stays.
    void setSearchText(std::string text);
    std::vector<SidebarGroup> visibleGroups() const;

    /// The page's title in the current language.
    std::string title(SettingsPage page) const;
    std::string searchPlaceholder() const;
    /// The QML type that draws the page's body; `virare` and `claudechat` share one.
    static std::string pageBody(SettingsPage page);

    std::vector<SettingsFootOption> footOptions() const;
    std::string idleSpecies() const;
    void chooseIdleSpecies(const std::string& value);
    std::string footTooltip() const;
    /// The cast the view was built over, which the pages that pick mascots write.
    CreatureCast& cast() const { return inputs_.cast; }

private:
    void takeRequest();
    void retitle() const;
    void changed() const;

    Inputs inputs_;
    std::function<void()> onChange_;
    SettingsPage selectedPage_ = SettingsPage::general;
    std::string searchText_;
    bool shown_ = false;
    std::uint64_t l10nObserver_ = 0;
    std::uint64_t navigationObserver_ = 0;
    std::uint64_t castObserver_ = 0;
};

} // namespace vidav
