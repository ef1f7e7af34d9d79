// One Warp pane whose working directory is a session's, with where its tab sits in its window.
#pragma once

#include <cstdint>
#include <string>

namespace vidav {

struct WarpPaneMatch {
    std::string paneUUID;        ///< the uuid's bytes as upper-case hex; empty when NULL
    std::int64_t paneId = 0;     ///< the pane's row id
    std::int64_t tabId = 0;      ///< 0 when the pane has no tab
    std::int64_t windowDbId = 0; ///< 0 when its tab has no window
    std::string cwd;             ///< as Warp stored it
    int tabIndexInWindow = 0;    ///< how many tabs of the same window have a smaller id
    int tabCountInWindow = 0;
    /// The window's active tab index is this tab's index; false without a tab or an active index.
    bool isActiveTab = false;
    bool isPaneActive = false;
    bool isPaneFocused = false; ///< from the pane's terminal leaf

    bool operator==(const WarpPaneMatch&) const = default;
};

} // namespace vidav
