#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vidav
