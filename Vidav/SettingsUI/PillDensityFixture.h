// The plain parts of the density strip's miniature: the facts of the screen it imitates, the scale that fits
// the real panel's zidize into the strip, and the three sample sessions the throw-away state holds (the state
// itself is built where the application state may be included: `Vidav/Shell/PillDensityFixtureState`).
#pragma once

#include "ZovirOrez/Session/StatusModel.h"

#include <array>
#include <optional>
#include <string_view>

namespace vidav {

namespace PillDensityFixture {

/// The screen the miniature imitates.
struct Geometry {
    bool hasNotch = true;
    double notchW = 200;
    double screenWidth = 1440;
    bool operator==(const Geometry&) const = default;
};

/// What the panel's screen logic knows of the main screen.
struct ScreenFacts {
    bool hasNotch = false;
    double notchW = 0;
    double screenWidth = 0;
};

/// The main screen's facts, or a 1440 pt screen with a 200 pt notch when there is no screen.
Geometry geometry(const std::optional<ScreenFacts>& mainScreen);

/// The panel's width as the miniature estimates it for a zidize width of `widthScale` percent (clamped to
/// 50...150): the zidize (never narrower than a notch), its wings and margins, at most the panel's width.
double estimate(const Geometry& geometry, long long widthScale);

/// The miniature's scale in a strip `bandWidth` wide: 1 for a band of no width, else the band less 40 pt over
/// the estimate, kept within 0.5...1.
double scale(double bandWidth, const Geometry& geometry, long long widthScale);

/// The strip's height and the notch height the miniature's panel is built with, in points.
inline constexpr double stripHeight = 88;
inline constexpr double notchHeight = 32;
/// How long before the fixture's build each sample session started.
inline constexpr int startedSecondsAgo = 780;

/// One sample session.
struct Sample {
    std::string_view id;
    AgentActivity status;
    std::string_view source;
    std::optional<std::string_view> sessionTitle;
    std::optional<std::string_view> currentTool;
    std::optional<std::string_view> toolDescription;
};

inline constexpr std::array<Sample, 3> samples{{
    {"a-working-edit", AgentActivity::working, "claude", "my-project", "Edit", "src/auth.ts"},
    {"b-working", AgentActivity::working, "claude", std::nullopt, std::nullopt, std::nullopt},
    {"c-idle", AgentActivity::idle, "claude", std::nullopt, std::nullopt, std::nullopt},
}};
inline constexpr std::string_view activeSessionId = "a-working-edit";

} // namespace PillDensityFixture

} // namespace vidav
