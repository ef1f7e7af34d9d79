#include "ZovirOrez/Support/Log.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

TEST(Log, LinesCarryTheirCategory) {
    EXPECT_EQ(formatLogLine("HookServer", "listening"), "[HookServer] listening");
    Logger("Test").info("a line from the tests"); // reaches syslog without crashing when no daemon runs
}

TEST(Log, ALoggerNamedByATemporaryTextKeepsItsCategory) {
    // Long enough to live on the heap, so a logger that only pointed into it would read freed memory.
    const Logger logger(std::string("HookServer") + std::string("Connections"));
    EXPECT_EQ(logger.category(), "HookServerConnections");
    EXPECT_EQ(formatLogLine(logger.category(), "accepted"), "[HookServerConnections] accepted");
    logger.info("a line from a logger that outlived its name");
}

TEST(Log, TheLogFileSitsUnderTheStateHome) {
    testing::ScopedVariable state("XDG_STATE_HOME");
    ::setenv("XDG_STATE_HOME", "/srv/state", 1);
    EXPECT_EQ(Logger::standardFilePath(), "/srv/state/vidav/vidav.log");
    ::setenv("XDG_STATE_HOME", "relative", 1); // not absolute: ignored, as the base directory rules say
    EXPECT_EQ(Logger::standardFilePath(), testing::testHome() / ".local/state/vidav/vidav.log");
}

TEST(Log, TheFileGetsEveryLineAndMovesAsideAtFourMebibytes) {
    testing::TemporaryDirectory folder("vidav-log");
    const std::filesystem::path file = folder.path() / "state/vidav/vidav.log";
    Logger::setFile(file);
    const Logger logger("Installer");
    logger.error("Failed to install hooks for Gemini: the reason");
    const std::string first = testing::readFile(file);
    EXPECT_NE(first.find(" error [Installer] Failed to install hooks for Gemini: the reason\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string filler(1000, 'x');
    while (std::filesystem::file_size(file) < Logger::fileRotationBytes)
        logger.info(filler);
    logger.info("the line after the limit");
    Logger::setFile({});
    logger.info("a line after the file stopped");

    EXPECT_EQ(testing::readFile(folder.path() / "state/vidav/vidav.log.1").find("Failed to install hooks"),
              first.find("Failed to install hooks"));
    const std::string fresh = testing::readFile(file);
    EXPECT_NE(fresh.find("the line after the limit"), std::string::npos);
    EXPECT_EQ(fresh.find("after the file stopped"), std::string::npos);
    EXPECT_LT(fresh.size(), 200u);
}

TEST(Log, DebugLinesAreWrittenOnlyOnceSwitchedOn) {
    testing::TemporaryDirectory folder("vidav-log");
    const std::filesystem::path file = folder.path() / "vidav.log";
    Logger::setFile(file);
    const Logger logger("Hover");
    logger.debug("a trace nobody asked for");
    logger.notice("a notice");
    Logger::setDebugLines(true);
    logger.debug("a trace asked for");
    Logger::setDebugLines(false);
    logger.debug("a trace after they went off");
    Logger::setFile({});
    const std::string text = testing::readFile(file);
    EXPECT_EQ(text.find("nobody asked for"), std::string::npos) << text;
    EXPECT_NE(text.find(" notice [Hover] a notice\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" debug [Hover] a trace asked for\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("after they went off"), std::string::npos) << text;
}

} // namespace
} // namespace vidav
