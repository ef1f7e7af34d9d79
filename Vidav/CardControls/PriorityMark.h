// The small glyph a card draws beside its state word (or in its meta row) while its session carries the
// priority mark: where it sits, what it draws, its ink, and the frames of its settle-in and breathing motion.
#pragma once

#include "ZovirOrez/Theme/ThemeColor.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <optional>
#include <variant>

namespace vidav {

struct PriorityMarkSeat {
    enum class Kind { afterWord, beforeWord, meta };
    Kind kind = Kind::meta;
    /// Points between the mark and the state word; 0 for the meta seat.
    double gap = 0;

    static PriorityMarkSeat afterWord(double gap) { return {Kind::afterWord, gap}; }
    static PriorityMarkSeat beforeWord(double gap) { return {Kind::beforeWord, gap}; }
    static PriorityMarkSeat meta() { return {}; }
    bool operator==(const PriorityMarkSeat&) const = default;
};

enum class PriorityMarkGlyph { bang, star };

struct PriorityMarkMotion {
    enum class Kind { settle, breath };
    Kind kind = Kind::settle;
    /// 0 at the start, 1 settled (or the end of a breath); values outside are clamped.
    double t = 0;

    static PriorityMarkMotion settle(double t) { return {Kind::settle, t}; }
    static PriorityMarkMotion breath(double t) { return {Kind::breath, t}; }
    bool operator==(const PriorityMarkMotion&) const = default;
};

struct PriorityMarkPreview {
    PriorityMarkSeat seat;
    PriorityMarkGlyph glyph = PriorityMarkGlyph::bang;
    ThemeColor ink = VidavTheme::parked;
    std::optional<PriorityMarkMotion> motion;

    bool operator==(const PriorityMarkPreview&) const = default;
};

/// How one motion frame draws the mark.
struct PriorityMarkFrame {
    double opacity = 1;
    double scale = 1;
    bool operator==(const PriorityMarkFrame&) const = default;
};

namespace PriorityMarkStyle {

/// Before the state word, 4 pt from it.
inline const PriorityMarkPreview shipped{PriorityMarkSeat::beforeWord(4), PriorityMarkGlyph::bang,
                                         VidavTheme::parked, std::nullopt};
/// In the meta row of a card that draws no state word.
inline const PriorityMarkPreview shippedMeta{PriorityMarkSeat::meta(), PriorityMarkGlyph::bang,
                                             VidavTheme::parked, std::nullopt};
/// The settle-in lasts 0.42 s. Its frames already follow an ease-out cubic (the curve the Bézier
/// (0.215, 0.61, 0.355, 1.0) approximates), so the view runs `t` linearly through them.
inline constexpr double settleSeconds = 0.42;
/// The insertion scales from this down to 1 while it fades in; removal is not animated.
inline constexpr double settleFromScale = 1.35;
/// The 9 pt semibold symbol font a star uses instead of the theme's font.
inline constexpr double starPointSize = 9;

/// The frame of `motion`; absent motion draws at rest.
PriorityMarkFrame frame(const std::optional<PriorityMarkMotion>& motion);
/// Whether the mark's entry animates: only when it was not shown before and motion is not reduced.
bool entryAnimates(bool wasMarked, bool isMarked, bool reduceMotion);

} // namespace PriorityMarkStyle

} // namespace vidav
