#include "ZovirOrez/Warp/WarpPaneResolver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;

// Warp's layout tables, as far as the resolver reads them, filled with:
// window 1 (active tab index 0) holds tabs 10, 11 and 12; window 2 holds tab 5, whose smaller id must not
// count among window 1's tabs. Panes in /tmp/x: 1 (tab 10, blob uuid), 2 (tab 11, stored as /private/tmp/x/,
// focused, NULL uuid), 3 (tab 12, active), 4 (no node row). Pane 5 is elsewhere; pane 7 is stored as /var/y.
constexpr const char* warpFixtureSQL = R"sql(
BEGIN;
CREATE TABLE windows (id INTEGER PRIMARY KEY, active_tab_index INTEGER);
CREATE TABLE tabs (id INTEGER PRIMARY KEY, window_id INTEGER);
CREATE TABLE pane_nodes (id INTEGER PRIMARY KEY, tab_id INTEGER);
CREATE TABLE pane_leaves (pane_node_id INTEGER, kind TEXT, is_focused INTEGER);
CREATE TABLE terminal_panes (id INTEGER PRIMARY KEY, uuid BLOB, cwd TEXT, is_active INTEGER);
INSERT INTO windows VALUES (1, 0), (2, 0);
INSERT INTO tabs VALUES (5, 2), (10, 1), (11, 1), (12, 1);
INSERT INTO pane_nodes VALUES (1, 10), (2, 11), (3, 12), (5, 11);
INSERT INTO pane_leaves VALUES (1, 'terminal', 0), (2, 'terminal', 1), (3, 'terminal', 0), (3, 'split', 1);
INSERT INTO terminal_panes VALUES
  (1, x'AB01FF', '/tmp/x', 0),
  (2, NULL, '/private/tmp/x/', 0),
  (3, x'0a', '/tmp/x', 1),
  (4, x'', '/tmp/x', 0),
  (5, x'01', '/tmp/other', 0),
  (7, x'02', '/var/y', 0);
COMMIT;
)sql";

/// Runs `sql` on the database at `path`, made when missing.
void runWarpSQL(const fs::path& path, const char* sql = warpFixtureSQL) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(database, sql, nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(database);
}

std::vector<std::int64_t> paneIds(const std::vector<WarpPaneMatch>& matches) {
    std::vector<std::int64_t> ids;
    for (const WarpPaneMatch& match : matches)
        ids.push_back(match.paneId);
    return ids;
}

WarpPaneResolver::CaseRule caseRule(bool insensitive) {
    return [insensitive](const std::string&) { return insensitive; };
}

class WarpPaneResolverTests : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        runWarpSQL(databasePath);
    }

    testing::TemporaryDirectory temporary{"warp"};
    // The URI must escape these for SQLite to find the file.
    const fs::path folder = temporary.path() / "Warp data #2 ?x";
    const fs::path databasePath = folder / "warp.sqlite";
};

TEST(WarpPaneResolverPathTests, CwdVariantsAddTheTrailingSlashAndThePrivatePrefix) {
    const struct {
        const char* cwd;
        std::set<std::string> expected;
    } cases[] = {
        {"/tmp/x", {"/tmp/x", "/tmp/x/", "/private/tmp/x", "/private/tmp/x/"}},
        {" /private/var/y/\n", {"/private/var/y/", "/private/var/y", "/var/y/", "/var/y"}},
        {"/etc", {"/etc", "/etc/", "/private/etc", "/private/etc/"}},
        {"/Users/me/app", {"/Users/me/app", "/Users/me/app/"}},
        {"/", {"/", "//"}},
        {" \t\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WarpPaneResolver::cwdVariants(c.cwd), c.expected) << c.cwd;
}

TEST(WarpPaneResolverPathTests, FileURIEscapesOnlyWhatSQLiteWouldReadAsURISyntax) {
    const struct {
        const char* path;
        bool windows;
        const char* expected;
    } cases[] = {
        {"/a b/#c?d%e/ü.sqlite", false, "file:///a%20b/%23c%3Fd%25e/ü.sqlite?mode=ro"},
        {"C:\\Users\\me\\warp.sqlite", true, "file:///C:/Users/me/warp.sqlite?mode=ro"},
        {"\\\\server\\share", true,
         "file://"
         "//server/share?mode=ro"},
        {"C:\\x", false, "file://C:\\x?mode=ro"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WarpPaneResolver::fileURI(c.path, c.windows), c.expected) << c.path;
}

TEST_F(WarpPaneResolverTests, ABlankFolderAsksNothingAndAMissingDatabaseIsNamed) {
    const std::string missing = (temporary.path() / "none" / "warp.sqlite").string();
    const WarpPaneResolver resolver(missing, caseRule(false));
    EXPECT_EQ(resolver.resolve("  \n"), std::vector<WarpPaneMatch>{});
    EXPECT_EQ(resolver.resolve("/tmp/x").error(),
              (WarpPaneResolverError{WarpPaneResolverError::Kind::sqliteFileMissing, missing}));
    EXPECT_EQ(resolver.isActiveTab("/tmp/x").error(),
              (WarpPaneResolverError{WarpPaneResolverError::Kind::sqliteFileMissing, missing}));
}

TEST_F(WarpPaneResolverTests, PanesComeActiveThenFocusedThenNewestWithTheirTabsPlace) {
    const WarpPaneResolver resolver(databasePath.string(), caseRule(false));
    const auto matches = resolver.resolve("/tmp/x");
    ASSERT_TRUE(matches.has_value()) << matches.error().detail;
    const std::vector<WarpPaneMatch> expected = {
        {"0A", 3, 12, 1, "/tmp/x", 2, 3, false, true, false},
        {"", 2, 11, 1, "/private/tmp/x/", 1, 3, false, false, true},
        // No node row: no tab and no window, so no active tab either.
        {"", 4, 0, 0, "/tmp/x", 0, 0, false, false, false},
        // The first of three tabs of a window whose active index is 0.
        {"AB01FF", 1, 10, 1, "/tmp/x", 0, 3, true, false, false},
    };
    EXPECT_EQ(*matches, expected);
    EXPECT_EQ(resolver.isActiveTab("/tmp/x"), true);
    EXPECT_EQ(resolver.isActiveTab("/tmp/other"), false);
    EXPECT_EQ(resolver.isActiveTab("/nowhere"), false);
}

// Panes whose tab or window is missing, or whose window names no active tab, beside a window whose second
// tab is the active one.
constexpr const char* warpTablessSQL = R"sql(
BEGIN;
INSERT INTO windows VALUES (3, NULL), (4, 1);
INSERT INTO tabs VALUES (20, 3), (30, 77), (40, 4), (41, 4);
INSERT INTO pane_nodes VALUES (20, 20), (21, NULL), (22, 99), (23, 30), (25, 41), (26, 40);
INSERT INTO terminal_panes VALUES
  (20, x'20', '/w/null-index', 1),
  (21, x'21', '/w/no-tab-id', 1),
  (22, x'22', '/w/missing-tab', 1),
  (23, x'23', '/w/missing-window', 1),
  (24, x'24', '/w/no-node', 1),
  (25, x'25', '/w/second-tab', 0),
  (26, x'26', '/w/first-tab', 0);
COMMIT;
)sql";

TEST_F(WarpPaneResolverTests, APaneWithoutATabOrInAWindowWithoutAnActiveIndexIsNoActiveTab) {
    runWarpSQL(databasePath, warpTablessSQL);
    const WarpPaneResolver resolver(databasePath.string(), caseRule(false));
    const struct {
        const char* cwd;
        bool active;
    } cases[] = {
        {"/w/null-index", false},     {"/w/no-tab-id", false}, {"/w/missing-tab", false},
        {"/w/missing-window", false}, {"/w/no-node", false},   {"/w/second-tab", true},
        {"/w/first-tab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd);
        const auto matches = resolver.resolve(c.cwd);
        ASSERT_TRUE(matches.has_value()) << matches.error().detail;
        ASSERT_EQ(matches->size(), 1u);
        EXPECT_EQ(matches->front().isActiveTab, c.active);
        EXPECT_EQ(resolver.isActiveTab(c.cwd), c.active);
    }
}

TEST_F(WarpPaneResolverTests, PrivateAndPlainSpellingsFindEachOther) {
    const WarpPaneResolver resolver(databasePath.string(), caseRule(false));
    EXPECT_EQ(paneIds(resolver.resolve("/private/var/y").value()), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(paneIds(resolver.resolve("/private/tmp/x/").value()), (std::vector<std::int64_t>{3, 2, 4, 1}));
    EXPECT_EQ(paneIds(resolver.resolve("/tmp/oth").value()), (std::vector<std::int64_t>{}));
}

TEST_F(WarpPaneResolverTests, LetterCaseIsIgnoredOnlyOnAnInsensitiveVolume) {
    std::vector<std::string> asked;
    const WarpPaneResolver insensitive(databasePath.string(), [&](const std::string& path) {
        asked.push_back(path);
        return true;
    });
    // "/TMP" is no plain-text "/tmp", so the "/private" spelling of pane 2 is not among the variants.
    EXPECT_EQ(paneIds(insensitive.resolve("/TMP/X").value()), (std::vector<std::int64_t>{3, 4, 1}));
    EXPECT_EQ(asked, (std::vector<std::string>{"/TMP/X"}));
    const WarpPaneResolver sensitive(databasePath.string(), caseRule(false));
    EXPECT_EQ(paneIds(sensitive.resolve("/TMP/X").value()), (std::vector<std::int64_t>{}));
}

TEST_F(WarpPaneResolverTests, ReadingLeavesTheDatabaseAndItsFolderAsTheyWere) {
    const std::string before = testing::readFile(databasePath);
    const auto modified = fs::last_write_time(databasePath);
    const WarpPaneResolver resolver(databasePath.string(), caseRule(true));
    ASSERT_TRUE(resolver.resolve("/tmp/x").has_value());
    EXPECT_EQ(testing::readFile(databasePath), before);
    EXPECT_EQ(fs::last_write_time(databasePath), modified);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"warp.sqlite"});
}

TEST_F(WarpPaneResolverTests, AFileThatIsNoDatabaseFailsToPrepareWithSQLitesWords) {
    const fs::path garbage = folder / "garbage.sqlite";
    testing::writeFile(garbage, std::string(4096, 'x'));
    const auto result = WarpPaneResolver(garbage.string(), caseRule(false)).resolve("/tmp/x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, WarpPaneResolverError::Kind::queryFailed);
    EXPECT_EQ(result.error().detail, "prepare: file is not a database");
}

TEST_F(WarpPaneResolverTests, AFolderThatDoesNotExistIsJudgedByItsNearestExistingAncestor) {
    const bool volume = WarpPaneResolver::isCaseInsensitivePath(temporary.path().string());
    EXPECT_EQ(WarpPaneResolver::isCaseInsensitivePath((temporary.path() / "not" / "yet" / "there").string()),
              volume);
    // The test machine's temporary folder is on an ordinary Linux volume, which tells letter case apart.
    EXPECT_FALSE(volume);
}

} // namespace
} // namespace vidav
