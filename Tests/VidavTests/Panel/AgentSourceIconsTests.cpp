// Which art stands for a source, the monogram's letter and hue, and the cache keys.
#include "Vidav/Panel/AgentSourceIcons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vidav {
namespace {

TEST(AgentSourceIconsTests, SourcesShareArtWhereTheyAreOneAgent) {
    EXPECT_EQ(AgentSourceIcons::iconFile("omp"), AgentSourceIcons::iconFile("pi"));
    EXPECT_EQ(AgentSourceIcons::iconFile("droid"), "factory");
    EXPECT_EQ(AgentSourceIcons::iconFile("google-antigravity"), "gemini");
    EXPECT_EQ(AgentSourceIcons::iconFile("codybuddycn"), "codebuddy");
    // Ids match exactly.
    EXPECT_EQ(AgentSourceIcons::iconFile("Claude"), std::nullopt);
    EXPECT_EQ(AgentSourceIcons::iconFile("my-agent"), std::nullopt);
    EXPECT_EQ(AgentSourceIcons::iconFile(""), std::nullopt);

    const auto virare = AgentSourceIcons::appearanceVariants("virare");
    ASSERT_TRUE(virare);
    EXPECT_EQ(virare->light, "virare-light");
    EXPECT_EQ(virare->dark, "virare");
    EXPECT_FALSE(AgentSourceIcons::appearanceVariants("claude"));

    const auto chat = AgentSourceIcons::tileArt("claudechat");
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->file, "claude");
    EXPECT_EQ(chat->box, 0.65);
    EXPECT_FALSE(AgentSourceIcons::tileArt("codex"));
}

TEST(AgentSourceIconsTests, MonogramLetterAndHue) {
    struct Case {
        const char* source;
        const char* letter;
    };
    const Case cases[] = {
        {"my-agent", "M"}, {".hidden", "H"}, {"..x..", "X"}, {"", ""},
        {"...", ""},       {"7up", "7"},     {"émile", "é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(AgentSourceIcons::monogramLetter(c.source), c.letter);
    }

    EXPECT_EQ(AgentSourceIcons::monogramFold("abc"), 96354u);
    EXPECT_DOUBLE_EQ(AgentSourceIcons::monogramHue("abc"), 234.0 / 360.0);
    EXPECT_EQ(AgentSourceIcons::monogramHue(""), 0);
    // The untrimmed id is folded, by scalar, not by byte.
    EXPECT_NE(AgentSourceIcons::monogramFold(".abc"), AgentSourceIcons::monogramFold("abc"));
    EXPECT_EQ(AgentSourceIcons::monogramFold("é"), 0xE9u);
    // A long id stays below 2^31 at every step.
    EXPECT_LT(AgentSourceIcons::monogramFold(std::string(10000, '\xff')), 1u << 31);
}

TEST(AgentSourceIconsTests, CacheKeyTruncatesTheSizeAndRefusesUndrawableSizes) {
    EXPECT_EQ(AgentSourceIcons::cacheKey("claude", 9.5), "claude_9");
    EXPECT_EQ(AgentSourceIcons::cacheKey("claude", 9.9), "claude_9");
    EXPECT_EQ(AgentSourceIcons::cacheKey("claude", 10), "claude_10");
    const double undrawable[] = {0,
                                 -1,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 1e300};
    for (const double size : undrawable) {
        SCOPED_TRACE(size);
        EXPECT_EQ(AgentSourceIcons::cacheKey("claude", size), std::nullopt);
    }
}

} // namespace
} // namespace vidav
