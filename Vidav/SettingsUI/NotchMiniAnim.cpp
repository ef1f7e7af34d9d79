#include "Vidav/SettingsUI/NotchMiniAnim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace vidav {
namespace {

constexpr double pi = std::numbers::pi;

/// The zidize at rest, 28 × 10 with its two eyes, at opacity `a`.
void restingZidize(NotchMiniAnim::Frame& frame, MiniCanvasSize sz, double a, double shift = 0) {
    const double cx = (sz.width + shift) / 2;
    frame.push_back({.kind = MiniShape::Kind::roundedRect,
                     .x = (sz.width + shift - 28) / 2,
                     .width = 28,
                     .height = 10,
                     .radius = 4.5,
                     .ink = MiniInk::zidizeGrey,
                     .opacity = a});
    for (const double eye : {cx - 3, cx + 3})
        frame.push_back({.kind = MiniShape::Kind::rect,
                         .x = eye - 1.25,
                         .y = 3.75,
                         .width = 2.5,
                         .height = 2.5,
                         .ink = MiniInk::accent,
                         .opacity = a});
}

/// The zidize of `w` × `h`: its eyes grow once it is taller than 16, and up to three content lines show.
void sizedZidize(NotchMiniAnim::Frame& frame, MiniCanvasSize sz, double w, double h) {
    // A size that lands on a threshold through the loop's arithmetic counts as on it, not a hair past it.
    constexpr double slack = 1e-9;
    const double cx = sz.width / 2;
    const double left = (sz.width - w) / 2;
    frame.push_back({.kind = MiniShape::Kind::roundedRect,
                     .x = left,
                     .width = w,
                     .height = h,
                     .radius = 0.45 * std::min(w, h),
                     .ink = MiniInk::zidizeGrey});
    const bool open = h > 16 + slack;
    const double eyeSize = open ? 3.5 : 2.5;
    const double apart = open ? 5 : 3;
    const double top = open ? 5 : std::max((h - 2.5) / 2, 2.0);
    for (const double eye : {cx - apart, cx + apart})
        frame.push_back({.kind = MiniShape::Kind::rect,
                         .x = eye - eyeSize / 2,
                         .y = top,
                         .width = eyeSize,
                         .height = eyeSize,
                         .ink = MiniInk::accent});
    if (!open)
        return;
    const double k = std::min((h - 16) / 10, 1.0);
    struct Line {
        double y;
        double share;
        double opacity;
        double shownAbove;
    };
    for (const Line line : {Line{12, 0.6, 0.3, 14}, Line{17, 0.45, 0.24, 19}, Line{22, 0.55, 0.18, 24}})
        if (h - 3 > line.shownAbove + slack)
            frame.push_back({.kind = MiniShape::Kind::rect,
                             .x = left + 6,
                             .y = line.y,
                             .width = line.share * w,
                             .height = 2,
                             .ink = MiniInk::white,
                             .opacity = line.opacity * k});
}

/// The zidize opened by `e` (0 closed, 1 the open panel).
void openedZidize(NotchMiniAnim::Frame& frame, MiniCanvasSize sz, double e) {
    const double amount = std::clamp(e, 0.0, 1.0);
    sizedZidize(frame, sz, 28 + 36 * amount, 10 + 24 * amount);
}

void pointer(NotchMiniAnim::Frame& frame, double x, double y) {
    frame.push_back({.kind = MiniShape::Kind::pointer, .x = x, .y = y});
}

void glyph(NotchMiniAnim::Frame& frame, std::string text, double x, double y, double size, bool bold,
           MiniInk ink, double opacity) {
    frame.push_back({.kind = MiniShape::Kind::glyph,
                     .x = x,
                     .y = y,
                     .ink = ink,
                     .opacity = opacity,
                     .text = std::move(text),
                     .fontSize = size,
                     .bold = bold});
}

double lerp(double from, double to, double k) {
    return from + (to - from) * std::clamp(k, 0.0, 1.0);
}

struct AnimFacts {
    BehaviorAnim animation;
    std::string_view name;
    double loop;
    double still;
};

constexpr std::array<AnimFacts, 6> animFacts{{
    {BehaviorAnim::hideFullscreen, "hideFullscreen", 3.5, 1.925},
    {BehaviorAnim::hideNoSession, "hideNoSession", 3.5, 1.575},
    {BehaviorAnim::smartSuppress, "smartSuppress", 3.0, 1.05},
    {BehaviorAnim::collapseMouseLeave, "collapseMouseLeave", 3.5, 1.995},
    {BehaviorAnim::clickJumpCollapse, "clickJumpCollapse", 3.5, 1.015},
    {BehaviorAnim::hapticHover, "hapticHover", 2.5, 0.75},
}};

const AnimFacts& factsOf(BehaviorAnim animation) {
    return animFacts[static_cast<std::size_t>(animation)];
}

} // namespace

ClickJumpCollapsePreviewTimeline clickJumpCollapsePreviewTimeline(double progress) {
    ClickJumpCollapsePreviewTimeline state;
    if (std::isnan(progress) || progress == INFINITY)
        return state;
    double p = progress < 0 ? 0 : progress;
    if (p >= 1)
        p -= std::floor(p);

    if (p < 0.32)
        state.expansion = 1;
    else if (p < 0.47)
        state.expansion = std::max(0.0, 1 - (p - 0.32) / 0.15);
    else if (p < 0.80)
        state.expansion = 0;
    else if (p < 0.93)
        state.expansion = std::min(1.0, (p - 0.80) / 0.13);
    else
        state.expansion = 1;

    double glide = 1;
    if (p < 0.08)
        glide = 1 - p / 0.08;
    else if (p < 0.62)
        glide = 0;
    else if (p < 0.80)
        glide = (p - 0.62) / 0.18;
    state.cursorOffsetX = 34 * glide;
    state.cursorOffsetY = 28 * glide;

    if (p >= 0.26 && p <= 0.32) {
        state.isClicking = true;
        state.clickPulse = std::sin(pi * (p - 0.26) / 0.06);
        state.rippleRadius = 4 + 6 * (p - 0.26) / 0.06;
    }
    if (p >= 0.34 && p <= 0.42) {
        state.isJumping = true;
        state.jumpFlash = std::sin(pi * (p - 0.34) / 0.08);
    }
    return state;
}

namespace NotchMiniAnim {

double loopLength(BehaviorAnim animation) {
    return factsOf(animation).loop;
}

double stillTime(BehaviorAnim animation) {
    return factsOf(animation).still;
}

double loopPosition(BehaviorAnim animation, double t) {
    if (!std::isfinite(t))
        return 0;
    const double loop = loopLength(animation);
    double p = std::fmod(t, loop) / loop;
    if (p < 0)
        p += 1;
    return p >= 1 ? 0 : p;
}

Frame drawFullscreen(MiniCanvasSize sz, double t) {
    const double p = loopPosition(BehaviorAnim::hideFullscreen, t);
    double a = 1;
    if (p >= 0.30 && p < 0.45)
        a = 1 - (p - 0.30) / 0.15;
    else if (p >= 0.45 && p < 0.70)
        a = 0;
    else if (p >= 0.70 && p < 0.85)
        a = (p - 0.70) / 0.15;
    Frame frame;
    if (a < 0.95)
        frame.push_back({.kind = MiniShape::Kind::rect,
                         .width = sz.width,
                         .height = sz.height,
                         .ink = MiniInk::coverGrey,
                         .opacity = 0.85 * (1 - a)});
    if (p > 0.45 && p < 0.65) {
        const double g = 0.5 * std::sin(pi * (p - 0.45) / 0.2);
        if (g > 0.01)
            glyph(frame, "\u26F6", sz.width / 2, sz.height / 2 + 2, 16, false, MiniInk::white, g);
    }
    if (a > 0.01)
        restingZidize(frame, sz, a);
    return frame;
}

Frame drawNoSession(MiniCanvasSize sz, double t) {
    const double p = loopPosition(BehaviorAnim::hideNoSession, t);
    double a = 1;
    double g = 1;
    if (p >= 0.25 && p < 0.35) {
        g = 1 - (p - 0.25) / 0.15;
    } else if (p >= 0.35 && p < 0.40) {
        a = 1 - (p - 0.35) / 0.2;
        g = 1 - (p - 0.25) / 0.15;
    } else if (p >= 0.40 && p < 0.55) {
        a = 1 - (p - 0.35) / 0.2;
        g = 0;
    } else if (p >= 0.55 && p < 0.70) {
        a = 0;
        g = 0;
    } else if (p >= 0.70 && p < 0.85) {
        a = (p - 0.70) / 0.15;
        g = a;
    }
    Frame frame;
    if (a > 0.01)
        restingZidize(frame, sz, a);
    if (g > 0.01) {
        const double cx = sz.width / 2;
        for (const double eye : {cx - 3, cx + 3})
            frame.push_back({.kind = MiniShape::Kind::ellipse,
                             .x = eye - 1.5,
                             .y = 3,
                             .width = 3,
                             .height = 3,
                             .ink = MiniInk::green,
                             .opacity = 0.85 * g * a});
    }
    return frame;
}

Frame drawSuppress(MiniCanvasSize sz, double t) {
    const double p = loopPosition(BehaviorAnim::smartSuppress, t);
    double b = 0;
    if (p > 0.15 && p < 0.40)
        b = std::sin(4 * pi * (p - 0.15));
    else if (p > 0.55 && p < 0.75)
        b = std::sin(pi * (p - 0.55) / 0.2);
    double m = 0;
    if (p > 0.30 && p < 0.48)
        m = std::sin(pi * (p - 0.30) / 0.18);
    else if (p > 0.68 && p < 0.82)
        m = std::sin(pi * (p - 0.68) / 0.14);
    Frame frame;
    sizedZidize(frame, sz, 28 + 8 * b, 10 + 3 * b);
    if (b > 0.05) {
        // The glow takes the zidize's own outline, over its eyes.
        MiniShape glow = frame.front();
        glow.ink = MiniInk::green;
        glow.opacity = 0.3 * b;
        frame.push_back(glow);
    }
    if (m > 0.01)
        glyph(frame, "\u2715", sz.width / 2, 18, 9, true, MiniInk::orange, 0.7 * m);
    return frame;
}

Frame drawMouseLeave(MiniCanvasSize sz, double t) {
    const double p = loopPosition(BehaviorAnim::collapseMouseLeave, t);
    double e = 0;
    if (p >= 0.12 && p < 0.25)
        e = (p - 0.12) / 0.13;
    else if (p >= 0.25 && p < 0.50)
        e = 1;
    else if (p >= 0.50 && p < 0.65)
        e = 1 - (p - 0.50) / 0.15;
    Frame frame;
    openedZidize(frame, sz, e);
    const double cx = sz.width / 2;
    if (p > 0.05 && p < 0.68) {
        if (p < 0.12) {
            const double k = (p - 0.05) / 0.07;
            pointer(frame, lerp(cx + 15, cx + 2, k), lerp(sz.height - 5, 8, k));
        } else if (p < 0.50) {
            pointer(frame, cx + 2, 8 - 2 * e);
        } else {
            const double k = (p - 0.50) / 0.18;
            pointer(frame, lerp(cx + 2, sz.width - 2, k), lerp(6, sz.height - 2, k));
        }
    }
    return frame;
}

Frame drawClickJumpCollapse(MiniCanvasSize sz, double t) {
    const ClickJumpCollapsePreviewTimeline state =
        clickJumpCollapsePreviewTimeline(loopPosition(BehaviorAnim::clickJumpCollapse, t));
    const double cx = sz.width / 2;
    Frame frame;
    openedZidize(frame, sz, state.expansion);
    if (state.isClicking) {
        const double r = state.rippleRadius;
        frame.push_back({.kind = MiniShape::Kind::ellipseLine,
                         .x = cx - r,
                         .y = state.targetY - r / 2,
                         .width = 2 * r,
                         .height = 2 * r,
                         .ink = MiniInk::white,
                         .opacity = 0.45 * state.clickPulse,
                         .lineWidth = 1});
    }
    if (state.isJumping)
        glyph(frame, "\u2197", cx + 13, state.targetY + 10, 10, true, MiniInk::green, 0.75 * state.jumpFlash);
    pointer(frame, cx + 2 + state.cursorOffsetX, state.targetY + state.cursorOffsetY);
    return frame;
}

Frame drawHaptic(MiniCanvasSize sz, double t) {
    const double p = loopPosition(BehaviorAnim::hapticHover, t);
    const bool shaking = p > 0.15 && p < 0.35;
    // 180 radians a loop: about eleven shakes a second.
    const double s = shaking ? 2.5 * std::sin(180 * p) : 0;
    const double cx = sz.width / 2;
    Frame frame;
    restingZidize(frame, sz, 1, s);
    if (shaking) {
        const double opacity = 0.6 * std::sin(pi * (p - 0.15) / 0.2);
        for (const double left : {cx - 10, cx - 6, cx + 6, cx + 10})
            frame.push_back({.kind = MiniShape::Kind::rect,
                             .x = left + s / 2,
                             .y = 13,
                             .width = 0.8,
                             .height = 3,
                             .ink = MiniInk::accent,
                             .opacity = opacity});
    }
    if (p > 0.05 && p < 0.55) {
        if (p < 0.15) {
            const double k = (p - 0.05) / 0.1;
            pointer(frame, lerp(cx + 15, cx + 2, k), lerp(sz.height - 5, 8, k));
        } else {
            pointer(frame, cx + 2, 8);
        }
    }
    return frame;
}

Frame draw(BehaviorAnim animation, MiniCanvasSize sz, double t) {
    switch (animation) {
    case BehaviorAnim::hideFullscreen:
        return drawFullscreen(sz, t);
    case BehaviorAnim::hideNoSession:
        return drawNoSession(sz, t);
    case BehaviorAnim::smartSuppress:
        return drawSuppress(sz, t);
    case BehaviorAnim::collapseMouseLeave:
        return drawMouseLeave(sz, t);
    case BehaviorAnim::clickJumpCollapse:
        return drawClickJumpCollapse(sz, t);
    case BehaviorAnim::hapticHover:
        return drawHaptic(sz, t);
    }
    return {};
}

std::string_view name(BehaviorAnim animation) {
    return factsOf(animation).name;
}

bool fromName(std::string_view name, BehaviorAnim& animation) {
    for (const AnimFacts& facts : animFacts)
        if (facts.name == name) {
            animation = facts.animation;
            return true;
        }
    return false;
}

} // namespace NotchMiniAnim
} // namespace vidav
