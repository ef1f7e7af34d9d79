// Text with runs of inline attributes: what a card's chat line draws, font and colour left to the view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The inline attributes of a run, as bits: a run may be strong and emphasised at once.
enum InlineStyle : std::uint8_t {
    inlineEmphasis = 1,
    inlineStrong = 2,
    inlineCode = 4,
    inlineStrikethrough = 8,
};

struct StyledRun {
    std::string text;
    std::uint8_t styles = 0; ///< InlineStyle bits
    std::string link;        ///< the destination of a link, empty outside links

    bool operator==(const StyledRun&) const = default;
};

/// Runs in reading order; two neighbours never carry the same attributes, and no run is empty.
struct StyledText {
    std::vector<StyledRun> runs;

    /// `text` with no attributes.
    static StyledText literal(std::string_view text);

    /// Adds a run, merged into the last one when their attributes are the same; empty text adds nothing.
    void append(StyledRun run);
    void append(const StyledText& other);
    /// The characters of every run, without attributes.
    std::string plainText() const;

    bool operator==(const StyledText&) const = default;
};

} // namespace vidav
