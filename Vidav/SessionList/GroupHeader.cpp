#include "Vidav/SessionList/GroupHeader.h"

#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/L10n/L10n.h"

#include "ZovirOrez/SessionList/PanelGrouping.h"

#include <utility>

namespace vidav::GroupHeader {

namespace {

constexpr std::string_view countSeparator = " \u00b7 ";
constexpr std::string_view moreArrow = "\u203a";
constexpr std::string_view expandedArrow = "\u2304";

/// "<part> · <part>" of the counts at least 1, each its key's format with the count.
std::string countedParts(const std::vector<std::pair<std::string_view, int>>& counts, const L10n& l10n) {
    std::string text;
    for (const auto& [key, count] : counts) {
        if (count < 1)
            continue;
        if (!text.empty())
            text += countSeparator;
        text += l10n.format(key, {std::to_string(count)});
    }
    return text;
}

} // namespace

std::string virareGroupDisplayLabel(bool isTrailing, const std::optional<std::string>& source,
                                    const std::string& label, const L10n& l10n) {
    if (!isTrailing)
        return label;
    if (source == "virare")
        return "Virare";
    if (source == "claudechat")
        return "Claude Chat";
    if (label == PanelGrouping::codexAppHeader)
        if (const auto codex = appGroupModel("codex", l10n))
            return codex->name;
    return l10n["terminal_group_header"];
}

GroupHeaderMenuModel headerMenuModel(const ListSection& section, const std::set<std::string>& collapsed,
                                     const SessionMap& sessions) {
    using Kind = GroupHeaderMenuModel::Kind;
    GroupHeaderMenuModel model;
    model.label = section.label;
    switch (section.kind) {
    case SectionKind::needsYou:
        model.kind = Kind::needsYou;
        break;
    case SectionKind::workspace:
        model.kind = Kind::workspace;
        break;
    case SectionKind::trailing:
        model.kind = Kind::trailing;
        break;
    case SectionKind::bare:
        model.kind = Kind::bare;
        break;
    }
    model.isCollapsed = section.kind != SectionKind::needsYou && collapsed.contains(section.label);
    model.isPinned = section.isUserPinned;
    for (const std::string& id : section.ids) {
        const auto found = sessions.find(id);
        if (found != sessions.end() && !found->second.archived)
            model.archivableIds.push_back(id);
    }
    return model;
}

std::vector<StripDot> stripDots(const ListSection& section) {
    std::vector<StripDot> dots;
    const auto add = [&](int count, const StripDot& dot) {
        for (int i = 0; i < count && dots.size() < maxStripDots; ++i)
            dots.push_back(dot);
    };
    add(section.wholeWorking, {"working", true, true});
    add(section.wholePending, {"pending", false, false});
    add(section.wholeIdle, {"idle", false, false});
    add(section.wholeDone, {"done", false, false});
    return dots;
}

std::string stripSummary(const ListSection& section, const L10n& l10n) {
    const int total = section.wholeDone + section.wholeIdle + section.wholePending + section.wholeWorking;
    if (total >= 1)
        return countedParts({{"collapse_done", section.wholeDone},
                             {"collapse_idle", section.wholeIdle},
                             {"collapse_pending", section.wholePending},
                             {"collapse_working", section.wholeWorking},
                             {"collapse_parked", section.wholeParked}},
                            l10n) +
               " " + std::string(moreArrow);
    if (section.count >= 1)
        return l10n.format(section.count == 1 ? "session_count_one" : "session_count_many",
                           {std::to_string(section.count)}) +
               " " + std::string(moreArrow);
    return std::string(moreArrow);
}

std::string hiddenSummary(const ListSection& section, bool expanded, const L10n& l10n) {
    return countedParts({{"collapse_done", section.hiddenDone},
                         {"collapse_idle", section.hiddenIdle},
                         {"collapse_pending", section.hiddenPending},
                         {"collapse_working", section.hiddenWorking}},
                        l10n) +
           " " + std::string(expanded ? expandedArrow : moreArrow);
}

std::vector<std::string> accessibilityActions(SectionKind kind, bool folded, bool archivable, bool pinned) {
    std::vector<std::string> actions;
    if (kind == SectionKind::needsYou)
        return actions;
    actions.emplace_back(folded ? "fold_expand" : "fold_collapse");
    if (archivable)
        actions.emplace_back("archive_group_menu");
    if (kind == SectionKind::workspace || kind == SectionKind::trailing)
        actions.emplace_back(pinned ? "menu_unpin" : "menu_pin");
    return actions;
}

} // namespace vidav::GroupHeader
