// What a group's header and its folded strip say and offer: the title, the right-click menu's model, the
// folded strip's status dots and spoken summary, and the collapse row's count of withheld cards. The list's
// controller puts them on its rows; the views only draw them.
#pragma once

#include "Vidav/CardControls/GroupHeaderMenu.h"
#include "Vidav/SessionList/SessionListSections.h"

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class L10n;

/// One dot of a folded strip: working cards are filled and glow, every other status is a ring.
struct StripDot {
    /// The status whose theme colour it takes: "working", "pending", "idle" or "done".
    std::string status;
    bool filled = false;
    bool glows = false;
    bool operator==(const StripDot&) const = default;
};

namespace GroupHeader {

/// A strip draws at most this many dots, whatever the count.
inline constexpr std::size_t maxStripDots = 10;

/// The title of a group: a workspace's own label; a trailing group by its app ("Virare", "Claude Chat",
/// the Codex app's name), else the localised "Terminal".
std::string virareGroupDisplayLabel(bool isTrailing, const std::optional<std::string>& source,
                                    const std::string& label, const L10n& l10n);

/// The header menu's model. Archivable ids are the section's ids in order whose session exists and is not
/// archived yet; the needs-you section never folds.
GroupHeaderMenuModel headerMenuModel(const ListSection& section, const std::set<std::string>& collapsed,
                                     const SessionMap& sessions);

/// The folded strip's dots: working, pending, idle, then done, the first ten of them.
std::vector<StripDot> stripDots(const ListSection& section);

/// The folded strip's spoken value: done, backlog, pending, working and priority counts and "›"; with no
/// card in those four statuses the session count and "›", or the bare "›" for an empty group.
std::string stripSummary(const ListSection& section, const L10n& l10n);

/// The collapse row's text: the withheld done, backlog, pending and working counts, then "›", or "⌄" while
/// the withheld cards are shown.
std::string hiddenSummary(const ListSection& section, bool expanded, const L10n& l10n);

/// The named actions a group's header or folded strip offers assistive technologies, as their text keys
/// in order: fold ("fold_collapse", or "fold_expand" while folded), "archive_group_menu" while something
/// can be archived, and "menu_pin" or "menu_unpin" for workspace and trailing groups. The needs-you header
/// offers none.
std::vector<std::string> accessibilityActions(SectionKind kind, bool folded, bool archivable, bool pinned);

} // namespace GroupHeader

} // namespace vidav
