#include "ZovirOrez/Bridge/BridgeDebugLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iomanip>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav {
namespace {

using testing::readFile;
using testing::ScopedVariable;
using testing::TemporaryDirectory;
using testing::writeFile;

TEST(BridgeDebugLog, SwitchFollowsTheVariable) {
    struct Case {
        std::optional<std::string_view> value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, false}, {"", false},      {" \t\n", false}, {"0", false},    {"off", false},
        {" No ", false},       {"\nF\n", false}, {"false", false}, {"N", false},    {"1", true},
        {"yes", true},         {"on", true},     {"true", true},   {"debug", true}, {" 00 ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgeDebugLog::isEnabledForRawValue(c.value), c.enabled)
            << "value: " << (c.value ? std::string(*c.value) : "<absent>");
}

TEST(BridgeDebugLog, SwitchReadsTheProcessEnvironment) {
    // The test main clears VIDAV_DEBUG for every test process.
    ScopedVariable restore("VIDAV_DEBUG");
    ScopedVariable restoreLower("vidav_debug");
    EXPECT_FALSE(BridgeDebugLog::isEnabledInProcessEnvironment());
    ::setenv("vidav_debug", "1", 1);
    EXPECT_FALSE(BridgeDebugLog::isEnabledInProcessEnvironment()) << "the name is read as written";
    ::setenv("VIDAV_DEBUG", "Yes", 1);
    EXPECT_TRUE(BridgeDebugLog::isEnabledInProcessEnvironment());
    ::setenv("VIDAV_DEBUG", " OFF ", 1);
    EXPECT_FALSE(BridgeDebugLog::isEnabledInProcessEnvironment());
}

TEST(BridgeDebugLog, DefaultPathIsUnderTheSystemHome) {
    EXPECT_EQ(BridgeDebugLog::defaultPath("/home/u"), "/home/u/.vidav/vidav-bridge.log");
    EXPECT_EQ(BridgeDebugLog::defaultPath("/home/u/"), "/home/u//.vidav/vidav-bridge.log")
        << "joined as text";
    EXPECT_EQ(BridgeDebugLog(true).path, testing::testHome().string() + "/.vidav/vidav-bridge.log");

    // Without a usable $HOME the system's home is the password database's; only the path is computed here,
    // nothing is written to the real home.
    ScopedVariable restore("HOME");
    const struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string expected = std::string(entry->pw_dir) + "/.vidav/vidav-bridge.log";
    ::unsetenv("HOME");
    EXPECT_EQ(BridgeDebugLog(true).path, expected);
    ::setenv("HOME", "relative", 1);
    EXPECT_EQ(BridgeDebugLog(true).path, expected) << "a relative $HOME is no home";
}

TEST(BridgeDebugLog, IdentifierRedaction) {
    const std::string letters64(64, 'a');
    EXPECT_EQ(BridgeDebugLog::identifier("", 64), "<empty>");
    EXPECT_EQ(BridgeDebugLog::identifier(letters64, 64), letters64);
    EXPECT_EQ(BridgeDebugLog::identifier(letters64 + "a", 64), "<oversized:65>");
    EXPECT_EQ(BridgeDebugLog::identifier("abc-1.2_X", 64), "abc-1.2_X");
    EXPECT_EQ(BridgeDebugLog::identifier("a b", 64), "<redacted:3>");
    EXPECT_EQ(BridgeDebugLog::identifier("a/b", 64), "<redacted:3>");
    EXPECT_EQ(BridgeDebugLog::identifier("caf\xC3\xA9", 64), "<redacted:4>") << "scalars, not bytes";
    EXPECT_EQ(BridgeDebugLog::identifier("e\xCC\x81", 64), "<redacted:2>") << "scalars, not characters";
    EXPECT_EQ(BridgeDebugLog::identifier("\xF0\x9F\x98\x80", 1), "<redacted:1>");
    EXPECT_EQ(BridgeDebugLog::identifier(letters64 + " ", 64), "<oversized:65>") << "size is judged first";
    EXPECT_EQ(BridgeDebugLog::identifier("ab\xFF", 64), "<redacted:3>") << "a stray byte counts as one";
}

TEST(BridgeDebugLog, ShapeLines) {
    EXPECT_EQ(BridgeDebugLog::stdinShapeLine(0), "stdin read: 0 bytes");
    EXPECT_EQ(BridgeDebugLog::stdinShapeLine(4096), "stdin read: 4096 bytes");
    EXPECT_EQ(
        BridgeDebugLog::eventShapeLine("PermissionRequest", "PermissionRequest", "abc-123", 412, true, false),
        "event=PermissionRequest normalized=PermissionRequest session=abc-123 bytes=412 permission=true "
        "question=false");
    EXPECT_EQ(BridgeDebugLog::eventShapeLine("", "Stop", "/Users/me/secret project", 0, false, true),
              "event=<empty> normalized=Stop session=<redacted:24> bytes=0 permission=false question=true");
}

class BridgeDebugLogFile : public ::testing::Test {
protected:
    TemporaryDirectory home{"vidav-debug-log"};
    std::filesystem::path folder = home.path() / ".vidav";
    std::filesystem::path file = folder / "vidav-bridge.log";
    BridgeDebugLog log{true, BridgeDebugLog::defaultPath(home.path().string())};
};

TEST_F(BridgeDebugLogFile, WritesTimeStampedLinesIntoAPrivateFile) {
    log.append("first");
    log.append([] { return std::string("two\nlines"); });

    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(testing::fileMode(folder), 0700u);
    EXPECT_EQ(testing::fileMode(file), 0600u);
    const std::regex expected(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] first\n)"
                              R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] two lines\n)");
    EXPECT_TRUE(std::regex_match(readFile(file), expected)) << readFile(file);
}

TEST_F(BridgeDebugLogFile, TightensAnExistingFileOfTheUser) {
    std::filesystem::create_directory(folder);
    writeFile(file, "earlier\n");
    ::chmod(file.c_str(), 0644);
    log.append("later");
    EXPECT_EQ(testing::fileMode(file), 0600u);
    EXPECT_TRUE(readFile(file).starts_with("earlier\n["));
    EXPECT_TRUE(readFile(file).ends_with("] later\n"));
}

TEST_F(BridgeDebugLogFile, DisabledLogNeverBuildsItsMessage) {
    const BridgeDebugLog disabled{false, log.path};
    bool built = false;
    disabled.append([&] {
        built = true;
        return std::string("never");
    });
    EXPECT_FALSE(built);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(BridgeDebugLogFile, SymbolicLinkReceivesNothing) {
    std::filesystem::create_directory(folder);
    const auto target = home.path() / "target";
    writeFile(target, "");
    std::filesystem::create_symlink(target, file);
    bool built = false;
    log.append([&] {
        built = true;
        return std::string("leak");
    });
    EXPECT_FALSE(built) << "a refused file does not even build the message";
    EXPECT_EQ(readFile(target), "");
}

TEST_F(BridgeDebugLogFile, FileOfAnotherUserOrKindReceivesNothing) {
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(file);
    log.append("into a folder");
    EXPECT_TRUE(std::filesystem::is_directory(file));
    std::filesystem::remove(file);

    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    log.append("into a pipe without reader");
    std::filesystem::remove(file);

    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file owned by another user needs root";
    writeFile(file, "");
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    log.append("into someone else's file");
    EXPECT_EQ(readFile(file), "");
}

TEST_F(BridgeDebugLogFile, MissingParentsAreNotCreated) {
    const BridgeDebugLog deep{true, (home.path() / "a" / "b" / "log").string()};
    deep.append("nowhere");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "a"));
}

TEST_F(BridgeDebugLogFile, AFullLogMovesAsideAndOnlyOneOlderFileIsKept) {
    const std::filesystem::path older = log.rotatedPath();
    EXPECT_EQ(older, folder / "vidav-bridge.log.1");
    std::filesystem::create_directory(folder);
    const std::string almostFull(BridgeDebugLog::rotationBytes - 1, 'a');
    writeFile(file, almostFull);
    writeFile(older, "oldest");

    log.append("fits");
    EXPECT_TRUE(readFile(file).starts_with(almostFull)) << "below the limit the log grows";
    EXPECT_EQ(readFile(older), "oldest");

    const std::string full = readFile(file);
    log.append("first of the new file");
    EXPECT_EQ(readFile(older), full) << "the full log replaced the older one";
    EXPECT_TRUE(readFile(file).starts_with("["));
    EXPECT_TRUE(readFile(file).ends_with("] first of the new file\n"));
    EXPECT_EQ(testing::fileMode(older), 0600u);
    EXPECT_EQ(testing::fileMode(file), 0600u);
}

TEST_F(BridgeDebugLogFile, MovingAsideFollowsNoLinkAndNeverGrowsAFullLog) {
    std::filesystem::create_directory(folder);
    const std::string full(BridgeDebugLog::rotationBytes, 'a');
    {
        SCOPED_TRACE("a symbolic link in the older file's place");
        const auto target = home.path() / "target";
        writeFile(target, "kept");
        writeFile(file, full);
        std::filesystem::create_symlink(target, log.rotatedPath());
        log.append("line");
        EXPECT_EQ(readFile(target), "kept");
        EXPECT_FALSE(std::filesystem::is_symlink(log.rotatedPath()));
        EXPECT_EQ(std::filesystem::file_size(log.rotatedPath()), full.size());
        std::filesystem::remove(log.rotatedPath());
    }
    {
        SCOPED_TRACE("a folder in the older file's place: the line is dropped");
        writeFile(file, full);
        std::filesystem::create_directory(log.rotatedPath());
        log.append("line");
        EXPECT_EQ(std::filesystem::file_size(file), full.size());
        std::filesystem::remove(log.rotatedPath());
    }
}

TEST_F(BridgeDebugLogFile, ASignalHandlersLineLooksLikeAnyOtherAndMovesAFullLogAside) {
    std::filesystem::create_directory(folder);
    writeFile(file, std::string(BridgeDebugLog::rotationBytes, 'a'));
    log.appendInSignalHandler("deadline\nhit");
    const std::string cut(300, 'c');
    log.appendInSignalHandler(cut);
    const std::regex expected(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] deadline hit\n)"
                              R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] c+\n)");
    const std::string lines = readFile(file);
    EXPECT_TRUE(std::regex_match(lines, expected)) << lines;
    EXPECT_LT(lines.size(), 2 * 24 + 8 + cut.size()) << "a long message is cut";
    EXPECT_EQ(std::filesystem::file_size(log.rotatedPath()), BridgeDebugLog::rotationBytes);

    const BridgeDebugLog disabled{false, log.path};
    disabled.appendInSignalHandler("never");
    EXPECT_EQ(readFile(file), lines);
}

TEST(BridgeDebugLog, TimeStampsAreUTCToTheSecond) {
    TemporaryDirectory home{"vidav-debug-log"};
    const BridgeDebugLog log{true, (home.path() / "log").string()};
    // The log reads CLOCK_REALTIME; time() reads the coarse clock, which can still say the last second when
    // the fine one has passed into the next, so the bounds come from the log's own clock.
    const auto realtimeSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec;
    };
    const std::time_t before = realtimeSeconds();
    log.append("now");
    const std::time_t after = realtimeSeconds();
    const std::string line = readFile(home.path() / "log");
    std::tm parts{};
    std::istringstream stamp(line.substr(1, 20));
    stamp >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%SZ");
    ASSERT_FALSE(stamp.fail()) << line;
    const std::time_t written = ::timegm(&parts);
    EXPECT_GE(written, before) << line;
    EXPECT_LE(written, after) << line;
}

} // namespace
} // namespace vidav
