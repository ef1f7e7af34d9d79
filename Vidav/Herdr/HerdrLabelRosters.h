// herdr's workspace and tab labels as last fetched, each list with the time it came, so that cards show
// herdr's names without asking herdr at every redraw.
#pragma once

#include "ZovirOrez/Herdr/HerdrTab.h"
#include "ZovirOrez/Herdr/HerdrWorkspace.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// Main thread only.
class HerdrWorkspaceRoster {
public:
    HerdrWorkspaceRoster(Duration ttl, VidavClock now) : ttl(ttl), now(std::move(now)) {}

    /// Replaces the labels with `workspaces` (a later repeated id wins) and stamps `loadedAt`.
    void ingest(const std::vector<HerdrWorkspace>& workspaces);
    /// Loaded less than `ttl` ago by the roster's own clock.
    bool isFresh() const;
    /// The one workspace whose label, trimmed and without a leading "~", is `label` as given; none when no
    /// workspace or several match. A workspace without a label never matches.
    std::optional<std::string> workspaceID(const std::string& label) const;

    Duration ttl;
    VidavClock now;
    std::map<std::string, std::string> labelsByID;
    std::optional<TimePoint> loadedAt;
};

/// Main thread only. The answers do not depend on the age of the data.
class HerdrTabRoster {
public:
    HerdrTabRoster(Duration ttl, VidavClock now) : ttl(ttl), now(std::move(now)) {}

    /// Replaces the tabs with `tabs` (a later repeated id wins) and stamps `loadedAt`.
    void ingest(const std::vector<HerdrTab>& tabs);
    bool isFresh() const;
    /// The tab's label; absent for an empty or unknown id or an empty label.
    std::optional<std::string> label(const std::string& tabID) const;
    /// A known tab's pane count; absent for an empty or unknown id, or when herdr did not say.
    std::optional<std::int64_t> paneCount(const std::string& tabID) const;

    Duration ttl;
    VidavClock now;
    std::map<std::string, HerdrTab> tabsByID;
    std::optional<TimePoint> loadedAt;
};

} // namespace vidav
