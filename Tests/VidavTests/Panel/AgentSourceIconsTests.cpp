// Which art stands for a source, the monogram's letter and hue, and the cache keys.
#include "Vidav/Panel/AgentSourceIcons.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <string>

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

// Every agent of the built-in table has a tile of its own: one fill and one pair of letters (told apart
// without case, as a glance does) belong to one agent only; a user's agent has none and gets the monogram.
TEST(AgentSourceIconsTests, NoTwoBuiltInAgentsShareADrawnTile) {
    std::map<std::uint32_t, std::string_view> fills;
    std::map<std::string, std::string_view> letters;
    for (const std::string_view source : AgentSources::supportedSources) {
        SCOPED_TRACE(std::string(source));
        const auto mark = AgentSourceIcons::drawnMark(source);
        ASSERT_TRUE(mark.has_value());
        EXPECT_FALSE(mark->letters.empty());
        EXPECT_NE(mark->fill, mark->ink);
        std::string folded(mark->letters);
        for (char& byte : folded)
            byte = static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
        if (const auto [at, added] = fills.emplace(mark->fill, source); !added)
            ADD_FAILURE() << "the fill of " << at->second;
        if (const auto [at, added] = letters.emplace(folded, source); !added)
            ADD_FAILURE() << "the letters of " << at->second;
    }
    // Nor is a tile taken for one of the desktop's marks (an error's red, a success's green, a link's blue…):
    // every channel within 24 of the mark's is the same colour to a person, and to the tests that look for
    // the marks on the screen.
    const std::pair<const char*, ThemeColor> marks[] = {
        {"red", VidavTheme::SystemColor::red},   {"green", VidavTheme::SystemColor::green},
        {"blue", VidavTheme::SystemColor::blue}, {"orange", VidavTheme::SystemColor::orange},
        {"pink", VidavTheme::SystemColor::pink}, {"purple", VidavTheme::SystemColor::purple},
        {"teal", VidavTheme::SystemColor::teal},
    };
    for (const auto& [fill, source] : fills)
        for (const auto& [name, mark] : marks) {
            const auto near = [](std::uint32_t channel, double markChannel) {
                return std::abs(int(channel & 0xFF) - int(std::lround(markChannel * 255))) <= 24;
            };
            EXPECT_FALSE(near(fill >> 16, mark.red) && near(fill >> 8, mark.green) && near(fill, mark.blue))
                << source << " looks like the " << name << " mark";
        }
    EXPECT_EQ(AgentSourceIcons::drawnMark("my-agent"), std::nullopt);
    EXPECT_EQ(AgentSourceIcons::drawnMark("Claude"), std::nullopt) << "ids match exactly";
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
