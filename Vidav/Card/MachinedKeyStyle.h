// The small machined key cap the prompt plates, onboarding cards and the trust prompt draw their buttons
// with: a dark well with a thin rim, a label in capitals and an optional lamp before it.
#pragma once

#include <string>
#include <string_view>

namespace vidav {

/// The dot before a key's label, in a theme colour named by its token ("alert", "done" …).
struct KeyLamp {
    enum class Kind { lit, ring, none };
    Kind kind = Kind::none;
    std::string color;
    bool operator==(const KeyLamp&) const = default;
};

struct MachinedKeyStyle {
    KeyLamp lamp;
    /// A primary key draws its label in `inkAsk`.
    bool primary = false;

    static constexpr double height = 22;
    static constexpr double horizontalPadding = 10;
    /// Between the lamp and the label; there is no gap without a lamp.
    static constexpr double lampSpacing = 6;
    static constexpr double lampSide = 6;
    static constexpr double ringLineWidth = 1.5;
    static constexpr double glowRadius = 3;
    static constexpr double glowOpacity = 0.85;
    static constexpr double cornerRadius = 6;
    static constexpr double rimWidth = 1;
    static constexpr double pressedOpacity = 0.7;
    /// 0.06 em of the chip role's 11 pt.
    static constexpr double letterSpacing = 0.66;
    static constexpr double hoverSeconds = 0.12;

    /// The theme token of the label and lamp row's ink.
    [[nodiscard]] std::string_view labelInk(bool hovering) const;
    /// The theme token of the rim stroked inside the key's edge.
    [[nodiscard]] static std::string_view rimInk(bool hovering);
    /// What the key shows of `label`: the caller's text in capitals, whatever its case.
    [[nodiscard]] static std::string shownLabel(std::string_view label);
    /// The key's width for a label `labelWidth` wide, lamp included.
    [[nodiscard]] double width(double labelWidth) const;
};

} // namespace vidav
