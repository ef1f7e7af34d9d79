// The settings window's pages: their identities, title keys, symbols and chip colours, and the sidebar's
// groups.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// One page of the settings window. `virare` and `claudechat` show one page body under two titles.
enum class SettingsPage {
    general,
    mascots,
    appearance,
    behavior,
    focus,
    notifications,
    sound,
    shortcuts,
    virare,
    claudechat,
    agents,
    usage,
    remote,
    labs,
    about,
};

constexpr std::array<EnumName<SettingsPage>, 15> enumNames(SettingsPage) {
    return {{{SettingsPage::general, "general"},
             {SettingsPage::mascots, "mascots"},
             {SettingsPage::appearance, "appearance"},
             {SettingsPage::behavior, "behavior"},
             {SettingsPage::focus, "focus"},
             {SettingsPage::notifications, "notifications"},
             {SettingsPage::sound, "sound"},
             {SettingsPage::shortcuts, "shortcuts"},
             {SettingsPage::virare, "virare"},
             {SettingsPage::claudechat, "claudechat"},
             {SettingsPage::agents, "agents"},
             {SettingsPage::usage, "usage"},
             {SettingsPage::remote, "remote"},
             {SettingsPage::labs, "labs"},
             {SettingsPage::about, "about"}}};
}

/// The named colours a page's chip is filled with.
enum class SettingsChipColor {
    gray,
    pink,
    blue,
    orange,
    red,
    green,
    indigo,
    purple,
    brown,
    cyan,
    mint,
    teal
};

namespace SettingsPages {

/// Every page, in declaration order: `general` first, `about` last.
const std::vector<SettingsPage>& allCases();
/// The page stored as `raw` (exact, case-sensitive), else none.
[[nodiscard]] std::optional<SettingsPage> fromRaw(std::string_view raw);
/// The localisation key of the page's title: the raw value but for `focus` and `virare`.
std::string_view titleKey(SettingsPage page);
/// The symbol drawn white on the page's chip; our own SVG of that name draws it.
std::string_view icon(SettingsPage page);
SettingsChipColor chipColor(SettingsPage page);
/// The fixed sRGB value of a chip colour.
ThemeColor chipFill(SettingsChipColor color);

} // namespace SettingsPages

/// A section of the sidebar. No group draws a header, so every title is absent.
struct SidebarGroup {
    std::optional<std::string> title;
    std::vector<SettingsPage> pages;

    bool operator==(const SidebarGroup&) const = default;
};

/// The sidebar's three groups in order; `claudechat` belongs to none and has no row.
const std::vector<SidebarGroup>& sidebarGroups();

} // namespace vidav
