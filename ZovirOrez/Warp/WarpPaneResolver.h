// Finds the Warp panes whose working directory is a session's, by reading Warp's own layout database,
// read-only.
#pragma once

#include "ZovirOrez/Warp/WarpPaneMatch.h"
#include "ZovirOrez/Warp/WarpPaneResolverError.h"

#include <expected>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Each call opens its own read-only connection and closes it before returning, so calls may run on any
/// thread at once. The database belongs to Warp: its table and column names are Warp's.
class WarpPaneResolver {
public:
    /// Whether letter case is ignored for a path on its volume.
    using CaseRule = std::function<bool(const std::string& path)>;

    explicit WarpPaneResolver(std::string sqlitePath, CaseRule isCaseInsensitive = &isCaseInsensitivePath);

    /// Where Warp for Linux keeps its database: "warp-terminal/warp.sqlite" in the XDG state
    /// folder ("$XDG_STATE_HOME", else "~/.local/state"), read from the environment at each call.
    static std::string linuxSQLitePath();

    const std::string& sqlitePath() const { return sqlitePath_; }

    /// The panes in `cwd`, the active pane first, then the focused one, then the newest. A blank `cwd`
    /// gives none without touching the database; a missing database is reported before SQLite is called.
    [[nodiscard]] std::expected<std::vector<WarpPaneMatch>, WarpPaneResolverError>
    resolve(const std::string& cwd) const;
    /// Whether any pane in `cwd` sits in its window's active tab.
    [[nodiscard]] std::expected<bool, WarpPaneResolverError> isActiveTab(const std::string& cwd) const;

    /// The spellings under which Warp may have stored `cwd`: with and without a trailing "/", and with and
    /// without the "/private" that the other system puts before /tmp, /var and /etc.
    static std::set<std::string> cwdVariants(std::string_view cwd);
    /// Whether the volume of `path` (or of its nearest existing ancestor) ignores letter case: vfat, exFAT
    /// and NTFS do; an unreadable volume counts as ignoring it.
    static bool isCaseInsensitivePath(const std::string& path);
    /// The read-only SQLite URI of `path`: a space, "#", "?" and "%" escaped, nothing else.
    static std::string fileURI(std::string_view path, bool windowsPath);

private:
    std::expected<std::vector<WarpPaneMatch>, WarpPaneResolverError>
    performQuery(const std::vector<std::string>& cwdCandidates, bool caseInsensitive) const;

    std::string sqlitePath_;
    CaseRule isCaseInsensitive_;
};

} // namespace vidav
