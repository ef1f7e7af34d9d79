// The census "visibility.json" beside the sessions file: every card with where the panel places it and the
// facts that recognise it, and the panel's view filters. Written whole after each save; nothing reads it.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "Vidav/Visibility/VisibilityPlacement.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Time.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vidav::VisibilityCensus {

inline constexpr std::string_view fileName = "visibility.json";
inline constexpr int schema = 1;

/// The panel's view filters as the settings hold them when the census is written.
struct ViewFilters {
    bool focusLens = false;   ///< "panelFocusLens"
    bool hideDone = false;    ///< "panelHideDone"
    bool hideIdle = false;    ///< "panelHideIdle"
    bool hidePending = false; ///< "panelHidePending"
    bool hideWorking = false; ///< "panelHideWorking"

    static ViewFilters read(const SettingsBackend& settings);
    bool operator==(const ViewFilters&) const = default;
};

/// What one census records.
struct Inputs {
    const SessionMap& cards;
    const std::map<std::string, VisibilityPlacement>& placements;
    ViewFilters view;
    TimePoint writtenAt;
    /// The cards changed since the last census, for `Records`; absent counts as every card.
    const CardChanges* changedCards = nullptr;
};

/// One card's object; only the five keys "bucket", "key", "placement", "source" and "tombstone" are always
/// there, every other one only when its fact is.
JSONValue cardObject(const std::string& key, const SessionSnapshot& card,
                     const VisibilityPlacement& placement);
/// The whole file: "build", "cards" (in key order, a card without a placement left out), "schema", "view"
/// and "writtenAt" (UTC, whole seconds), every object's keys in ascending order and each "/" written "\/".
std::string encode(const Inputs& census, std::string_view build);
/// Each card's text kept between censuses, made again only for a card changed since the last one or whose
/// placement moved: the census is written after every save, every few seconds while cards change, and with
/// thousands of cards making every card's object was most of it. Gives the bytes `encode` gives.
class Records {
public:
    std::string encode(const Inputs& census, std::string_view build);

private:
    struct Kept {
        VisibilityPlacement placement;
        std::string text;
    };
    std::map<std::string, Kept> kept_;
};

/// Replaces the file in `folder` (made first when missing) in one step. Every failure is silent and leaves
/// the previous file.
void write(const std::filesystem::path& folder, std::string_view contents);

} // namespace vidav::VisibilityCensus
