// The light band that sweeps across the shimmering working label ("Thinking…", a running tool's name): its
// gradient and where it stands at a moment.
#pragma once

namespace vidav {

struct TypingIndicatorBand {
    /// Opacity of white at the band's shoulders and at its peak, and where the shoulders stand (0...0.5).
    double edgeOpacity = 0.3;
    double peakOpacity = 0.5;
    double shoulder = 0.4;
    double width = 60;
    /// The band's offset from the label's left edge at the start and the end of a sweep.
    double startX = -60;
    double endX = 80;

    static constexpr double periodSeconds = 2.5;

    [[nodiscard]] static TypingIndicatorBand forBright(bool bright);
    /// Where the band stands `time` seconds after the reference date: one sweep every 2.5 s eased in and
    /// out, a time before the reference wrapped into the same period; a still pose rests at the start.
    [[nodiscard]] double offset(double time, bool isStill) const;

    bool operator==(const TypingIndicatorBand&) const = default;
};

} // namespace vidav
