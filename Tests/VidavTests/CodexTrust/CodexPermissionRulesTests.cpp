#include "Vidav/CodexTrust/CodexPermissionRules.h"

#include "TestSupport.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

// --- The four line functions

enum class LineFunction { stripComment, tableSegments, tableName, scalarString };

struct LineCase {
    LineFunction function;
    std::string input;
    /// Segments joined by "|"; absent for no result.
    std::optional<std::string> expected;
};

std::optional<std::string> applyLineFunction(const LineCase& row) {
    using namespace CodexPermissionRules;
    switch (row.function) {
    case LineFunction::stripComment:
        return stripTomlComment(row.input);
    case LineFunction::tableSegments: {
        const auto segments = tomlTableSegments(row.input);
        if (!segments)
            return std::nullopt;
        std::string joined;
        for (const std::string& segment : *segments)
            joined += (joined.empty() ? "" : "|") + segment;
        return joined;
    }
    case LineFunction::tableName:
        return tomlTableName(row.input);
    case LineFunction::scalarString:
        return tomlScalarString(row.input);
    }
    return std::nullopt;
}

TEST(CodexPermissionRulesTests, TOMLLineFunctions) {
    using F = LineFunction;
    const std::vector<LineCase> rows = {
        {F::stripComment, R"(a = "x # y" # c)", R"(a = "x # y" )"},
        {F::stripComment, R"(a = 'x # y' # c)", R"(a = 'x # y' )"},
        {F::stripComment, R"(a = "x \" # y" # c)", R"(a = "x \" # y" )"},
        {F::stripComment, R"(a = 'x \' # y' # c)", R"(a = 'x \' )"},
        {F::stripComment, "a = 1", "a = 1"},
        {F::stripComment, "a = #\u0301 b # c", "a = #\u0301 b "},
        {F::stripComment, "a = \"\u0301 # b", "a = \"\u0301 "},
        {F::tableSegments, R"([mcp_servers."my server.v2"])", "mcp_servers|my server.v2"},
        {F::tableSegments, "[a..b]", "a|b"},
        {F::tableSegments, R"([a."x\"y"])", "a|x\"y"},
        {F::tableSegments, R"([ a . 'b.c' ] # x)", "a|b.c"},
        {F::tableSegments, R"([a"b"c])", "abc"},
        {F::tableSegments, "[[a]]", std::nullopt},
        {F::tableSegments, "[]", std::nullopt},
        {F::tableSegments, "[   ]", std::nullopt},
        {F::tableSegments, "a = [1]", std::nullopt},
        {F::tableSegments, "[a", std::nullopt},
        {F::tableName, R"([a."b.c"])", R"(a."b.c")"},
        {F::tableName, "[  a . b  ]", "a . b"},
        {F::tableName, "  [profiles.x]\n", "profiles.x"},
        {F::tableName, "[[a]]", std::nullopt},
        {F::tableName, "a = 1", std::nullopt},
        {F::scalarString, R"( "a\nb\\" )", R"(a\nb\\)"},
        {F::scalarString, "'x y'", "x y"},
        {F::scalarString, "\"abc", "\"abc"},
        {F::scalarString, " ' ", "'"},
        {F::scalarString, "\"a'", "\"a'"},
        {F::scalarString, "  bare  ", "bare"},
    };
    for (const LineCase& row : rows)
        EXPECT_EQ(applyLineFunction(row), row.expected)
            << "function " << static_cast<int>(row.function) << " of [" << row.input << "]";
}

// --- The guarded replacement

struct ConfigFileStamp {
    ino_t inode = 0;
    timespec modified{};
    mode_t mode = 0;
    bool operator==(const ConfigFileStamp& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && mode == other.mode;
    }
};

ConfigFileStamp stampOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return {status.st_ino, status.st_mtim, status.st_mode & 07777};
}

std::vector<std::string> temporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".vidav-"))
            names.push_back(entry.path().filename().string());
    return names;
}

class CodexApprovalFileTest : public ::testing::Test {
protected:
    void TearDown() override { AgentFile::setBeforeReplace({}); }

    testing::TemporaryDirectory folder{"vidav-codex-files"};
    fs::path config = folder.path() / "config.toml";
};

TEST_F(CodexApprovalFileTest, ItsOwnTextIsNoWrite) {
    testing::writeFile(config, "a = 1\n");
    fs::permissions(config, fs::perms(0640));
    const ConfigFileStamp before = stampOf(config);
    const auto file = CodexPermissionRules::readApprovalFile(config, false);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->permissions, 0640u);
    AgentFile::setBeforeReplace([](const fs::path&) { ADD_FAILURE() << "no temporary file is written"; });
    EXPECT_TRUE(CodexPermissionRules::replaceApprovalFile(*file, "a = 1\n"));
    EXPECT_EQ(stampOf(config), before);
    EXPECT_TRUE(temporaryFilesIn(folder.path()).empty());
}

TEST_F(CodexApprovalFileTest, AnEditAfterTheReadWinsAndNoTemporaryFileStays) {
    struct Edit {
        const char* name;
        std::function<void(const fs::path&)> apply;
    };
    const std::vector<Edit> edits = {
        {"bytes", [](const fs::path& path) { testing::writeFile(path, "a = 2\n"); }},
        {"save by rename",
         [](const fs::path& path) {
             testing::writeFile(path.string() + ".new", "a = 1\n");
             fs::rename(path.string() + ".new", path);
         }},
        {"chmod", [](const fs::path& path) { fs::permissions(path, fs::perms(0644)); }},
        {"mtime",
         [](const fs::path& path) {
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
    };
    for (const Edit& edit : edits) {
        for (const bool duringTheWrite : {false, true}) {
            SCOPED_TRACE(std::string(edit.name) +
                         (duringTheWrite ? " during the write" : " before the write"));
            testing::writeFile(config, "a = 1\n");
            fs::permissions(config, fs::perms(0600));
            const auto file = CodexPermissionRules::readApprovalFile(config, false);
            ASSERT_TRUE(file.has_value());
            if (!duringTheWrite)
                edit.apply(config);
            const std::string edited = testing::readFile(config);
            const ConfigFileStamp editedStamp = stampOf(config);
            if (duringTheWrite)
                AgentFile::setBeforeReplace([&](const fs::path&) { edit.apply(config); });
            EXPECT_FALSE(CodexPermissionRules::replaceApprovalFile(*file, "b = 1\n"));
            AgentFile::setBeforeReplace({});
            if (!duringTheWrite) {
                EXPECT_EQ(testing::readFile(config), edited);
                EXPECT_EQ(stampOf(config), editedStamp);
            }
            EXPECT_NE(testing::readFile(config), "b = 1\n");
            EXPECT_TRUE(temporaryFilesIn(folder.path()).empty());
        }
    }
}

TEST_F(CodexApprovalFileTest, ASymlinkStaysAndItsTargetTakesTheTextWithItsMode) {
    const fs::path target = folder.path() / "real" / "config.toml";
    fs::create_directories(target.parent_path());
    testing::writeFile(target, "a = 1\n");
    fs::permissions(target, fs::perms(0640));
    fs::create_symlink(target, config);
    const auto file = CodexPermissionRules::readApprovalFile(config, false);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->resolved, fs::canonical(target).string());
    EXPECT_TRUE(CodexPermissionRules::replaceApprovalFile(*file, "b = 2\n"));
    EXPECT_TRUE(fs::is_symlink(config));
    EXPECT_EQ(testing::readFile(target), "b = 2\n");
    EXPECT_EQ(testing::fileMode(target), 0640u);
    EXPECT_TRUE(temporaryFilesIn(target.parent_path()).empty());
}

TEST_F(CodexApprovalFileTest, AMissingFileIsCreatedOwnerOnlyUnlessOneAppearsMeanwhile) {
    EXPECT_FALSE(CodexPermissionRules::readApprovalFile(config, false).has_value());
    const mode_t oldMask = ::umask(0);
    auto file = CodexPermissionRules::readApprovalFile(config, true);
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->existed());
    EXPECT_TRUE(CodexPermissionRules::replaceApprovalFile(*file, "a = 1\n"));
    ::umask(oldMask);
    EXPECT_EQ(testing::readFile(config), "a = 1\n");
    EXPECT_EQ(testing::fileMode(config), 0600u);

    fs::remove(config);
    file = CodexPermissionRules::readApprovalFile(config, true);
    ASSERT_TRUE(file.has_value());
    AgentFile::setBeforeReplace([&](const fs::path&) { testing::writeFile(config, "theirs = 1\n"); });
    EXPECT_FALSE(CodexPermissionRules::replaceApprovalFile(*file, "ours = 1\n"));
    EXPECT_EQ(testing::readFile(config), "theirs = 1\n");
    EXPECT_TRUE(temporaryFilesIn(folder.path()).empty());

    // Created after the read but before the replacement's first look.
    AgentFile::setBeforeReplace({});
    fs::remove(config);
    file = CodexPermissionRules::readApprovalFile(config, true);
    ASSERT_TRUE(file.has_value());
    testing::writeFile(config, "theirs = 2\n");
    EXPECT_FALSE(CodexPermissionRules::replaceApprovalFile(*file, "ours = 1\n"));
    EXPECT_EQ(testing::readFile(config), "theirs = 2\n");
}

TEST_F(CodexApprovalFileTest, RefusesWhatIsNotASmallUTF8RegularFile) {
    testing::writeFile(config, std::string(CodexPermissionRules::kMaxApprovalFileBytes, 'a'));
    EXPECT_TRUE(CodexPermissionRules::readApprovalFile(config, false).has_value());
    testing::writeFile(config, std::string(CodexPermissionRules::kMaxApprovalFileBytes + 1, 'a'));
    auto refused = CodexPermissionRules::readApprovalFile(config, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, CodexPermissionRules::ReadError::Kind::unsupported);

    testing::writeFile(config, "a = \"\xff\xfe\"\n");
    EXPECT_FALSE(CodexPermissionRules::readApprovalFile(config, false).has_value());
    EXPECT_EQ(testing::readFile(config), "a = \"\xff\xfe\"\n");

    const fs::path dangling = folder.path() / "dangling.toml";
    fs::create_symlink(folder.path() / "gone.toml", dangling);
    EXPECT_FALSE(CodexPermissionRules::readApprovalFile(dangling, true).has_value());

    const fs::path fifo = folder.path() / "fifo.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CodexPermissionRules::readApprovalFile(fifo, true).has_value());
    EXPECT_FALSE(CodexPermissionRules::readApprovalFile(folder.path(), true).has_value());
}

} // namespace
} // namespace vidav
