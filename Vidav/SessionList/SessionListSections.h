// The list's sections: the needs-you section and one section per panel group, with the priority spotlight,
// the focus lens, the usage-limit filter and the chip row's status filters applied in that order, and the
// small operations over sections (which ids a section draws, which the whole list draws, the bucket counts).
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/FocusLens.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

enum class SectionKind { needsYou, workspace, trailing, bare };

/// One drawn section of the list.
struct ListSection {
    std::string label; ///< the group's header; the needs-you label; empty for a bare section
    int count = 0;     ///< ids in the group (the needs-you section: needs-you ids)
    SectionKind kind = SectionKind::workspace;
    std::optional<std::string> source; ///< a trailing section's first session's agent source
    std::vector<std::string> ids;
    std::vector<std::string> visibleIds; ///< the ids the status filters keep, in order
    int hiddenWorking = 0;
    int hiddenIdle = 0;
    int hiddenDone = 0;
    int hiddenPending = 0;
    int wholeWorking = 0;
    int wholeIdle = 0;
    int wholeDone = 0;
    int wholePending = 0;
    int wholeParked = 0;
    bool isPinned = false;     ///< only the needs-you section
    bool isUserPinned = false; ///< the user pinned this workspace

    bool operator==(const ListSection&) const = default;
};

/// The nine filter and focus settings and the four chips that gate them.
struct ListFilterSettings {
    bool hideWorking = false;
    bool hideIdle = false;
    bool hideDone = false;
    bool hidePending = false;
    bool priorityFocus = false;
    bool focusLens = false;
    bool focusShowsWorking = true;
    bool focusShowsPending = false;
    bool focusShowsPriority = true;
    bool chipPending = true;
    bool chipIdle = true;
    bool chipDone = true;
    bool chipParked = true;

    static ListFilterSettings read(const SettingsBackend& settings);
    bool operator==(const ListFilterSettings&) const = default;
};

/// What one redraw hands the section builder.
struct SectionsRedraw {
    std::optional<std::string> onlySessionId; ///< completion-card mode
    std::set<std::string> hidden;
    std::set<std::string> sealed;
    std::set<std::string> pending;
    std::set<std::string> parked; ///< the priority set
    bool plateHeld = false;       ///< the resolution centre keeps the needs-you zone on screen
    std::string needsYouLabel;    ///< the localised "status_waiting", uppercased
};

struct GroupedSections {
    std::vector<ListSection> sections;
    FocusResidue residue; ///< what the focus lens left out
};

namespace SessionListSections {

/// The sections of one redraw, needs-you section first.
GroupedSections groupedSessions(const PanelCardReads& reads, PanelArrangement& arrangement,
                                const SectionsRedraw& redraw, const ListFilterSettings& filters);

/// The ids one section draws: none while folded (never the needs-you section), every id while expanded,
/// else the visible ids.
std::vector<std::string> renderedIds(const ListSection& section, const std::set<std::string>& collapsed,
                                     const std::set<std::string>& expanded);
/// Every id the list draws: the rendered ids, and all ids of the needs-you section.
std::set<std::string> drawableIds(const std::vector<ListSection>& sections,
                                  const std::set<std::string>& collapsed,
                                  const std::set<std::string>& expanded);

struct BucketCounts {
    int working = 0;
    int pending = 0;
    int idle = 0;
    int done = 0;
    bool operator==(const BucketCounts&) const = default;
};

/// The chip row's counts over the sessions neither hidden nor archived; waiting sessions count nowhere.
BucketCounts bucketCounts(const SessionMap& sessions, const std::set<std::string>& hidden,
                          const std::set<std::string>& sealed, const std::set<std::string>& pending);

} // namespace SessionListSections
} // namespace vidav
