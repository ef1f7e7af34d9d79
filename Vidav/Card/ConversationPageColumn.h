// The conversation well's page: its column of turns is made just tall enough that, scrolled to its bottom,
// the page's top edge falls on a line boundary, so no half-cut line shows at the top. The tail window shows
// the last lines of one long text. Both measure their rows themselves; the view hands them the measurements.
#pragma once

#include <vector>

namespace vidav::ConversationPageColumn {

/// The pitch assumed when no single-line height is usable.
inline constexpr double defaultPitch = 16;

/// The line pitch of rows measured without wrapping: the smallest height above 1 pt; one taller than 22 pt
/// still holds several lines and is divided by its count of 16-pt lines (halves round away from zero).
double linePitch(const std::vector<double>& singleLineHeights);

struct Plan {
    std::vector<double> offsets;
    double total = 0;

    bool operator==(const Plan&) const = default;
};

/// Stacks rows of `heights` with `spacing` between them, and makes the column at least `page` high and, when
/// taller, so high that a page showing its bottom begins exactly on a line boundary.
Plan plan(const std::vector<double>& heights, const std::vector<double>& singleLineHeights, double spacing,
          double page);

} // namespace vidav::ConversationPageColumn

namespace vidav::TailWindow {

/// How the well's tail window shows a text of `fullHeight` at line `pitch`: at most `capLines` lines, the
/// text's last line on the window's bottom, and a fade of `fadeLines` over the top when lines are cut off.
struct Layout {
    double height = 0;
    /// Where the text's top sits, measured from the window's top: 0 or negative (cut off above).
    double textTop = 0;
    double fadeHeight = 0;

    bool operator==(const Layout&) const = default;
};

Layout layout(double fullHeight, double pitch, int capLines, double fadeLines);

} // namespace vidav::TailWindow
