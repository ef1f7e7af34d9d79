#include "ZovirOrez/Theme/Fnv1a64.h"
#include "ZovirOrez/Theme/ThemeFontRole.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vidav {
namespace {

void expectNear(const ThemeColor& actual, const ThemeColor& expected, const std::string& what) {
    EXPECT_NEAR(actual.red, expected.red, 1e-9) << what;
    EXPECT_NEAR(actual.green, expected.green, 1e-9) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9) << what;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9) << what;
}

TEST(ThemeCatalogue, ListsEveryTokenOnceWithTheTwentySevenInksInOrder) {
    EXPECT_EQ(VidavTheme::allRoles.size(), 56U);
    std::set<std::string_view> names;
    for (const auto& role : VidavTheme::allRoles)
        EXPECT_TRUE(names.insert(role.name).second) << role.name;
    EXPECT_EQ(VidavTheme::allRoles.front().name, "panelTop");
    EXPECT_EQ(VidavTheme::allRoles.back().name, "modelHaiku");

    const auto textual = VidavTheme::textualRoles();
    ASSERT_EQ(textual.size(), 27U);
    EXPECT_EQ(textual.front().name, "inkAsk");
    EXPECT_EQ(textual.back().name, "modelHaiku");
    // The key fills and the Codex mark sit among the inks in the catalogue but are no inks.
    for (const auto& role : textual)
        EXPECT_TRUE(role.name != "approveFill" && role.name != "denyFill" && role.name != "codexMark")
            << role.name;
    // The catalogue carries the tokens themselves, not copies that could drift.
    EXPECT_EQ(VidavTheme::allRoles[2].color, VidavTheme::surface);
    EXPECT_EQ(VidavTheme::panelBackgrounds[1].second, VidavTheme::panelBottom);
}

TEST(ThemeCatalogue, EqualValuedTokensStayTheirOwnAndNearOnesDiffer) {
    EXPECT_EQ(VidavTheme::diffAdded, VidavTheme::working);
    EXPECT_EQ(VidavTheme::diffRemoved, VidavTheme::alert);
    EXPECT_NE(VidavTheme::modelFable, VidavTheme::subagentBadge);
    EXPECT_EQ(VidavTheme::surfaceHover, ThemeColor(1, 1, 1, 0.10));
}

TEST(ThemeColorValue, HexIgnoresTheTopByteAndAlphaIsKept) {
    EXPECT_EQ(ThemeColor::hex(0xFF0E1013), ThemeColor::hex(0x000E1013));
    EXPECT_EQ(ThemeColor::hex(0xFFB042, 0.5), ThemeColor(1.0, 176 / 255.0, 66 / 255.0, 0.5));
    // Out-of-range components are stored as given.
    EXPECT_EQ(ThemeColor(1.5, -0.2, 0, 2).red, 1.5);
}

TEST(ThemeColorValue, CompositingAndContrast) {
    const ThemeColor opaque = ThemeColor::hex(0x43D08A);
    EXPECT_EQ(opaque.compositedOver(VidavTheme::black), opaque);
    EXPECT_EQ(opaque.withAlpha(0).compositedOver(ThemeColor(0.2, 0.4, 0.6, 0.3)),
              ThemeColor(0.2, 0.4, 0.6, 1));
    expectNear(VidavTheme::white.withAlpha(0.5).compositedOver(VidavTheme::black), {0.5, 0.5, 0.5, 1},
               "half");

    EXPECT_DOUBLE_EQ(VidavTheme::white.contrastRatio(VidavTheme::black), 21);
    EXPECT_DOUBLE_EQ(VidavTheme::black.contrastRatio(VidavTheme::white), 21);
    EXPECT_DOUBLE_EQ(VidavTheme::needsYou.contrastRatio(VidavTheme::needsYou), 1);
    EXPECT_DOUBLE_EQ(VidavTheme::needsYou.contrastRatio(VidavTheme::cardFace),
                     VidavTheme::cardFace.contrastRatio(VidavTheme::needsYou));
    // Alpha does not count, and the WCAG 2.0 threshold puts 0.035 on the curved side.
    EXPECT_DOUBLE_EQ(VidavTheme::white.withAlpha(0).relativeLuminance(), 1);
    EXPECT_NEAR(ThemeColor(0.035, 0.035, 0.035).relativeLuminance(), 0.0027090, 1e-6);
    EXPECT_NEAR(ThemeColor(0.03, 0.03, 0.03).relativeLuminance(), 0.03 / 12.92, 1e-12);
}

TEST(WorkspaceHue, LabelsPickAHueByTheirHashAndTheThreeShadesDifferOnlyInAlpha) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    struct Case {
        std::string label;
        int index;
        ThemeColor colour;
    };
    const Case cases[] = {
        {"", 5, {0.76, 0.56, 0.80}},
        {"a", 4, {0.66, 0.56, 0.80}},
        // 240° lies on a sector boundary, H = 4: sector [4, 5) with X = 0.
        {"abc", 3, {0.56, 0.56, 0.80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(fnv1a64(c.label) & 7), c.index) << c.label;
        expectNear(VidavTheme::workspaceHue(c.label), c.colour, c.label);
        expectNear(VidavTheme::workspaceWash(c.label), c.colour.withAlpha(0.07), c.label);
        expectNear(VidavTheme::workspaceWashBorder(c.label), c.colour.withAlpha(0.10), c.label);
    }
    // Bytes as given: a case change is another label.
    EXPECT_NE(fnv1a64("Vidav"), fnv1a64("vidav"));
}

TEST(WorkspaceHue, EveryRingHueStaysBetweenTheFloorAndTheFloorPlusChroma) {
    // Labels whose hashes reach all eight ring slots.
    std::set<std::uint64_t> seen;
    for (int n = 0; seen.size() < 8 && n < 1000; ++n) {
        const std::string label = "workspace " + std::to_string(n);
        seen.insert(fnv1a64(label) & 7);
        const ThemeColor colour = VidavTheme::workspaceHue(label);
        for (const double channel : {colour.red, colour.green, colour.blue}) {
            EXPECT_GE(channel, 0.56 - 1e-12) << label;
            EXPECT_LE(channel, 0.80 + 1e-12) << label;
        }
    }
    EXPECT_EQ(seen.size(), 8U);
}

TEST(ModelAndToolAccents, FamiliesMatchExactlyAndToolsInAnyCase) {
    EXPECT_EQ(VidavTheme::modelTier("opus"), VidavTheme::modelOpus);
    EXPECT_EQ(VidavTheme::modelTier("haiku"), VidavTheme::modelHaiku);
    EXPECT_EQ(VidavTheme::modelTier("Opus"), std::nullopt);
    EXPECT_EQ(VidavTheme::modelTier(" opus"), std::nullopt);

    EXPECT_EQ(VidavTheme::toolAccent("BaSh"), VidavTheme::toolAccent("bash"));
    EXPECT_EQ(VidavTheme::toolAccent("bash"), ThemeColor(0.4, 1.0, 0.5));
    EXPECT_EQ(VidavTheme::toolAccent("Write"), VidavTheme::toolAccent("edit"));
    EXPECT_EQ(VidavTheme::toolAccent("Task"), ThemeColor(1, 1, 1, 0.7));
    // Whole names only.
    EXPECT_EQ(VidavTheme::toolAccent("bashful"), ThemeColor(1, 1, 1, 0.7));
    EXPECT_EQ(VidavTheme::toolDetailAccent("GREP"), ThemeColor(0.9, 0.6, 0.9));
    EXPECT_EQ(VidavTheme::toolDetailAccent("Glob"), ThemeColor(0.6, 0.8, 1.0));
    EXPECT_EQ(VidavTheme::toolDetailAccent("Bash"), ThemeColor(0.6, 0.7, 0.9));
    EXPECT_NE(VidavTheme::toolAccent("grep"), VidavTheme::toolDetailAccent("grep"));
}

TEST(ThemeFontRoleScale, TrackingIsInEmsOfTheRoleSize) {
    const auto group = ThemeFontRoles::style(ThemeFontRole::groupHeader);
    EXPECT_NEAR(group.trackingEm * group.size, 1.54, 1e-12);
    const auto plate = ThemeFontRoles::style(ThemeFontRole::plateHeader);
    EXPECT_NEAR(plate.trackingEm * plate.size, 1.32, 1e-12);
    // Only the mono caption is monospaced and only the placeholder italic.
    for (const ThemeFontRole role : ThemeFontRoles::all) {
        const auto style = ThemeFontRoles::style(role);
        EXPECT_EQ(style.isMonospaced, role == ThemeFontRole::monoCaption) << rawValue(role);
        EXPECT_EQ(style.isItalic, role == ThemeFontRole::placeholder) << rawValue(role);
        EXPECT_GT(style.size, 0) << rawValue(role);
    }
}

} // namespace
} // namespace vidav
