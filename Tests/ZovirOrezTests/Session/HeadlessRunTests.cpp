#include "ZovirOrez/Session/HeadlessRun.h"

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(HeadlessRun, OnlyTheSDKEntryPointsTrimmedAndExactAreHeadless) {
    const std::pair<std::optional<std::string_view>, bool> cases[] = {
        {std::nullopt, false}, {"", false},        {"   ", false},    {" sdk-py", true}, {"sdk-ts\n", true},
        {"sdk-cli", true},     {"SDK-CLI", false}, {"sdk-go", false}, {"cli", false},    {"sdk-cli x", false},
    };
    for (const auto& [entrypoint, headless] : cases)
        EXPECT_EQ(HeadlessRun::isHeadless(entrypoint), headless)
            << std::string(entrypoint.value_or("(none)"));

    SessionSnapshot session(std::nullopt, VidavClock::system());
    EXPECT_FALSE(HeadlessRun::isHeadless(session));
    session.entrypoint = " sdk-py";
    EXPECT_TRUE(HeadlessRun::isHeadless(session));
    session.entrypoint = "claude-desktop";
    EXPECT_FALSE(HeadlessRun::isHeadless(session));
}

TEST(HeadlessRun, FindsTheFirstUsableEntryPointInATranscriptTail) {
    // A cut first line holding the key is skipped; the whole record after it counts.
    EXPECT_EQ(HeadlessRun::entrypoint("ry\":\"sdk-py\",\"type\":\"user\"}\n"
                                      "{\"type\":\"user\",\"entrypoint\":\"sdk-ts\"}\n"),
              "sdk-ts");
    // The key quoted inside another value does not count; neither does a number or blanks; the search goes
    // on.
    EXPECT_EQ(HeadlessRun::entrypoint("{\"message\":\"the \\\"entrypoint\\\" key\"}\n"
                                      "{\"entrypoint\":7}\n"
                                      "{\"entrypoint\":\"   \"}\n"
                                      "[\"entrypoint\"]\n"
                                      "\n"
                                      "{\"entrypoint\":\" cli \"}\n"
                                      "{\"entrypoint\":\"sdk-cli\"}"),
              "cli");
    EXPECT_EQ(HeadlessRun::entrypoint("{\"entrypoint\":\"sdk-py\"}\n{\"entrypoint\":\"cli\"}\n"), "sdk-py");
    EXPECT_EQ(HeadlessRun::entrypoint(""), std::nullopt);
    EXPECT_EQ(HeadlessRun::entrypoint("{\"type\":\"assistant\"}\nnot json\n"), std::nullopt);
}

} // namespace
} // namespace vidav
