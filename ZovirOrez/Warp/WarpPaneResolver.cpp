#include "ZovirOrez/Warp/WarpPaneResolver.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace vidav {
namespace {

// Volumes whose names ignore letter case (statfs(2) magic numbers): vfat, exFAT, NTFS (ntfs-3g's kernel
// ancestor and ntfs3).
constexpr long vfatMagic = 0x4d44;
constexpr long exfatMagic = 0x2011BAB0;
constexpr long ntfsMagic = 0x5346544e;
constexpr long ntfs3Magic = 0x7366746e;

constexpr int warpBusyTimeoutMs = 150;

constexpr std::string_view warpPaneQuery =
    "SELECT tp.id, tp.uuid, tp.cwd, tp.is_active, COALESCE(pl.is_focused, 0) AS focused, pn.tab_id, "
    "t.window_id, w.active_tab_index, "
    "(SELECT COUNT(*) FROM tabs t2 WHERE t2.window_id = t.window_id AND t2.id < t.id) AS tab_idx, "
    "(SELECT COUNT(*) FROM tabs t3 WHERE t3.window_id = t.window_id) AS tab_count\n"
    "FROM terminal_panes tp\n"
    "LEFT JOIN pane_leaves pl ON tp.id = pl.pane_node_id AND pl.kind = 'terminal'\n"
    "LEFT JOIN pane_nodes pn ON tp.id = pn.id\n"
    "LEFT JOIN tabs t ON pn.tab_id = t.id\n"
    "LEFT JOIN windows w ON t.window_id = w.id\n"
    "WHERE ";

void addWarpPrivateVariants(std::set<std::string>& variants, const std::string& path) {
    variants.insert(path);
    if (path.starts_with("/private/"))
        variants.insert(path.substr(std::string_view("/private").size()));
    else if (path.starts_with("/tmp") || path.starts_with("/var") || path.starts_with("/etc"))
        variants.insert("/private" + path);
}

std::string upperHex(const void* bytes, int count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i) {
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0x0F]);
    }
    return hex;
}

WarpPaneMatch warpMatchOfRow(sqlite3_stmt* row) {
    WarpPaneMatch match;
    match.paneId = sqlite3_column_int64(row, 0);
    const void* uuid = sqlite3_column_blob(row, 1);
    const int uuidBytes = sqlite3_column_bytes(row, 1);
    if (uuid && uuidBytes > 0)
        match.paneUUID = upperHex(uuid, uuidBytes);
    if (const unsigned char* cwd = sqlite3_column_text(row, 2))
        match.cwd.assign(reinterpret_cast<const char*>(cwd),
                         static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
    match.isPaneActive = sqlite3_column_int64(row, 3) != 0;
    match.isPaneFocused = sqlite3_column_int64(row, 4) != 0;
    match.tabId = sqlite3_column_int64(row, 5);
    match.windowDbId = sqlite3_column_int64(row, 6);
    match.tabIndexInWindow = sqlite3_column_int(row, 8);
    match.tabCountInWindow = sqlite3_column_int(row, 9);
    // A pane with no tab, or a window that names no active tab, reads NULL here: no tab of it shows, and a
    // NULL read as 0 would pass a pane with no tab (position 0) as the first tab's.
    match.isActiveTab =
        sqlite3_column_type(row, 7) != SQLITE_NULL && sqlite3_column_int(row, 7) == match.tabIndexInWindow;
    return match;
}

} // namespace

WarpPaneResolver::WarpPaneResolver(std::string sqlitePath, CaseRule isCaseInsensitive)
    : sqlitePath_(std::move(sqlitePath)), isCaseInsensitive_(std::move(isCaseInsensitive)) {}

std::string WarpPaneResolver::linuxSQLitePath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The XDG rule: a relative value is no value.
    const std::string folder =
        state && state[0] == '/' ? std::string(state) : VidavHome::current().path + "/.local/state";
    return folder + "/warp-terminal/warp.sqlite";
}

std::expected<std::vector<WarpPaneMatch>, WarpPaneResolverError>
WarpPaneResolver::resolve(const std::string& cwd) const {
    const std::set<std::string> variants = cwdVariants(cwd);
    if (variants.empty())
        return std::vector<WarpPaneMatch>{};
    struct stat status {};
    if (::stat(sqlitePath_.c_str(), &status) != 0)
        return std::unexpected(
            WarpPaneResolverError{WarpPaneResolverError::Kind::sqliteFileMissing, sqlitePath_});
    const bool caseInsensitive = isCaseInsensitive_ && isCaseInsensitive_(cwd);
    return performQuery(std::vector<std::string>(variants.begin(), variants.end()), caseInsensitive);
}

std::expected<bool, WarpPaneResolverError> WarpPaneResolver::isActiveTab(const std::string& cwd) const {
    auto matches = resolve(cwd);
    if (!matches)
        return std::unexpected(std::move(matches.error()));
    for (const WarpPaneMatch& match : *matches)
        if (match.isActiveTab)
            return true;
    return false;
}

std::set<std::string> WarpPaneResolver::cwdVariants(std::string_view cwd) {
    const std::string path = trimmed(cwd);
    if (path.empty())
        return {};
    const std::string other =
        (!path.ends_with('/') || path == "/") ? path + "/" : path.substr(0, path.size() - 1);
    std::set<std::string> variants;
    addWarpPrivateVariants(variants, path);
    addWarpPrivateVariants(variants, other);
    return variants;
}

bool WarpPaneResolver::isCaseInsensitivePath(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path place = std::filesystem::absolute(path, ignored);
    if (place.empty())
        place = path;
    struct stat status {};
    while (::stat(place.c_str(), &status) != 0) {
        const std::filesystem::path parent = place.parent_path();
        if (parent.empty() || parent == place)
            break;
        place = parent;
    }
    struct statfs volume {};
    if (::statfs(place.c_str(), &volume) != 0)
        return true;
    const long type = static_cast<long>(volume.f_type);
    return type == vfatMagic || type == exfatMagic || type == ntfsMagic || type == ntfs3Magic;
}

std::string WarpPaneResolver::fileURI(std::string_view path, bool windowsPath) {
    std::string source(path);
    if (windowsPath) {
        for (char& c : source)
            if (c == '\\')
                c = '/';
        const bool driveLetter =
            source.size() >= 2 &&
            ((source[0] >= 'A' && source[0] <= 'Z') || (source[0] >= 'a' && source[0] <= 'z')) &&
            source[1] == ':';
        if (driveLetter)
            source.insert(source.begin(), '/');
    }
    std::string escaped;
    for (const char c : source) {
        const char* escape = c == ' '   ? "%20"
                             : c == '#' ? "%23"
                             : c == '?' ? "%3F"
                             : c == '%' ? "%25"
                                        : nullptr;
        if (escape)
            escaped += escape;
        else
            escaped.push_back(c);
    }
    return "file://" + escaped + "?mode=ro";
}

std::expected<std::vector<WarpPaneMatch>, WarpPaneResolverError>
WarpPaneResolver::performQuery(const std::vector<std::string>& cwdCandidates, bool caseInsensitive) const {
    sqlite3* database = nullptr;
    const int opened = sqlite3_open_v2(fileURI(sqlitePath_, false).c_str(), &database,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        std::string message = database ? sqlite3_errmsg(database) : "code=" + std::to_string(opened);
        sqlite3_close(database);
        return std::unexpected(
            WarpPaneResolverError{WarpPaneResolverError::Kind::sqliteOpenFailed, std::move(message)});
    }
    sqlite3_busy_timeout(database, warpBusyTimeoutMs);

    std::string placeholders;
    for (std::size_t i = 0; i < cwdCandidates.size(); ++i)
        placeholders += i == 0 ? "?" : ", ?";
    std::string statementText(warpPaneQuery);
    statementText += "tp.cwd IN (" + placeholders + ")";
    if (caseInsensitive)
        statementText += " OR tp.cwd COLLATE NOCASE IN (" + placeholders + ")";
    statementText += "\nORDER BY tp.is_active DESC, focused DESC, tp.id DESC";

    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, statementText.c_str(), -1, &statement, nullptr) != SQLITE_OK ||
        !statement) {
        std::string message = "prepare: " + std::string(sqlite3_errmsg(database));
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return std::unexpected(
            WarpPaneResolverError{WarpPaneResolverError::Kind::queryFailed, std::move(message)});
    }
    const auto bindFailure = [&](const std::string& which, std::size_t index) {
        std::string message = which + std::to_string(index) + ": " + sqlite3_errmsg(database);
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return std::unexpected(
            WarpPaneResolverError{WarpPaneResolverError::Kind::queryFailed, std::move(message)});
    };
    const int count = static_cast<int>(cwdCandidates.size());
    for (int i = 0; i < count; ++i) {
        const std::string& candidate = cwdCandidates[static_cast<std::size_t>(i)];
        if (sqlite3_bind_text(statement, i + 1, candidate.c_str(), static_cast<int>(candidate.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            return bindFailure("bind ", static_cast<std::size_t>(i));
        if (caseInsensitive &&
            sqlite3_bind_text(statement, count + i + 1, candidate.c_str(), static_cast<int>(candidate.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            return bindFailure("bind nocase ", static_cast<std::size_t>(i));
    }

    // Stepping stops at the first result that is not a row: an error ends the list with what was read.
    std::vector<WarpPaneMatch> matches;
    while (sqlite3_step(statement) == SQLITE_ROW)
        matches.push_back(warpMatchOfRow(statement));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return matches;
}

} // namespace vidav
