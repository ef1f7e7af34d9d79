#include "Vidav/SettingsUI/SettingsPage.h"

#include "ZovirOrez/Theme/VidavTheme.h"

namespace vidav {
namespace SettingsPages {

const std::vector<SettingsPage>& allCases() {
    static const std::vector<SettingsPage> pages = [] {
        std::vector<SettingsPage> all;
        for (const auto& row : enumNames(SettingsPage{}))
            all.push_back(row.value);
        return all;
    }();
    return pages;
}

std::optional<SettingsPage> fromRaw(std::string_view raw) {
    return enumFromRaw<SettingsPage>(raw);
}

std::string_view titleKey(SettingsPage page) {
    switch (page) {
    case SettingsPage::focus:
        return "settings_focus_filters";
    case SettingsPage::virare:
        return "settings_virare_claudechat";
    default:
        return rawValue(page);
    }
}

std::string_view icon(SettingsPage page) {
    switch (page) {
    case SettingsPage::general:
        return "gearshape.fill";
    case SettingsPage::mascots:
        return "person.2.fill";
    case SettingsPage::appearance:
        return "paintbrush.fill";
    case SettingsPage::behavior:
        return "slider.horizontal.3";
    case SettingsPage::focus:
        return "line.3.horizontal.decrease.circle.fill";
    case SettingsPage::notifications:
        return "bell.fill";
    case SettingsPage::sound:
        return "speaker.wave.2.fill";
    case SettingsPage::shortcuts:
        return "command.circle.fill";
    case SettingsPage::virare:
        return "macwindow";
    case SettingsPage::claudechat:
        return "bubble.left.and.bubble.right.fill";
    case SettingsPage::agents:
        return "link.circle.fill";
    case SettingsPage::usage:
        return "chart.bar.fill";
    case SettingsPage::remote:
        return "network";
    case SettingsPage::labs:
        return "flask.fill";
    case SettingsPage::about:
        return "info.circle.fill";
    }
    return {};
}

SettingsChipColor chipColor(SettingsPage page) {
    switch (page) {
    case SettingsPage::general:
    case SettingsPage::about:
        return SettingsChipColor::gray;
    case SettingsPage::mascots:
        return SettingsChipColor::pink;
    case SettingsPage::appearance:
    case SettingsPage::focus:
        return SettingsChipColor::blue;
    case SettingsPage::behavior:
    case SettingsPage::labs:
        return SettingsChipColor::orange;
    case SettingsPage::notifications:
        return SettingsChipColor::red;
    case SettingsPage::sound:
        return SettingsChipColor::green;
    case SettingsPage::shortcuts:
        return SettingsChipColor::indigo;
    case SettingsPage::virare:
        return SettingsChipColor::purple;
    case SettingsPage::claudechat:
        return SettingsChipColor::brown;
    case SettingsPage::agents:
        return SettingsChipColor::cyan;
    case SettingsPage::usage:
        return SettingsChipColor::mint;
    case SettingsPage::remote:
        return SettingsChipColor::teal;
    }
    return SettingsChipColor::gray;
}

ThemeColor chipFill(SettingsChipColor color) {
    namespace system = VidavTheme::SystemColor;
    switch (color) {
    case SettingsChipColor::gray:
        return system::gray;
    case SettingsChipColor::pink:
        return system::pink;
    case SettingsChipColor::blue:
        return system::blue;
    case SettingsChipColor::orange:
        return system::orange;
    case SettingsChipColor::red:
        return system::red;
    case SettingsChipColor::green:
        return system::green;
    case SettingsChipColor::indigo:
        return system::indigo;
    case SettingsChipColor::purple:
        return system::purple;
    case SettingsChipColor::brown:
        return system::brown;
    case SettingsChipColor::cyan:
        return system::cyan;
    case SettingsChipColor::mint:
        return system::mint;
    case SettingsChipColor::teal:
        return system::teal;
    }
    return system::gray;
}

} // namespace SettingsPages

const std::vector<SidebarGroup>& sidebarGroups() {
    using enum SettingsPage;
    static const std::vector<SidebarGroup> groups{
        {std::nullopt, {general, mascots, appearance, behavior, focus, notifications, sound, shortcuts}},
        {std::nullopt, {virare, agents, usage, remote, labs}},
        {std::nullopt, {about}},
    };
    return groups;
}

} // namespace vidav
