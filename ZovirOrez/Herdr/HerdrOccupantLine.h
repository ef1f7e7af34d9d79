// What the title line of a herdr pane (its occupant line) tells about the session in it: the title it shows
// once the agent's status glyph and the " | <folder>" tail are gone, and whether a line herdr cut short
// still fits a card's title and folder. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::HerdrOccupantLine {

/// Whether `scalar` is a status glyph an agent puts before its title: the Braille Patterns block and
/// fourteen spinner and state marks.
bool isStatusGlyph(char32_t scalar);

/// `line` without a leading status glyph (with a variation selector after it) and the spaces and tabs around
/// what is left; unchanged when it does not start with one.
std::string strippingLeadingStatusGlyph(std::string_view line);

/// A folder in one form for comparison: without blanks before its leading "/" or "~" and after its final "/"
/// (blanks inside a name are the name's), standardised lexically ("~" is the home of this moment), without a
/// trailing "/"; absent when nothing is left. The form of a form is itself.
std::optional<std::string> normalizedFolder(const std::optional<std::string>& path);

/// Whether the trimmed line ends in "…" or "...".
bool isTruncated(const std::optional<std::string>& line);

/// The title the line shows: without its status glyph, and before its last " | " when it has one; trimmed;
/// absent when nothing is left.
std::optional<std::string> paneTitle(const std::optional<std::string>& line);

/// Whether a line cut short ("…" or "...") is the start of "<card title> | <leaf of the card's folder>" and
/// longer than "<card title> | ".
bool truncatedLineMatches(const std::optional<std::string>& line, const std::optional<std::string>& cardTitle,
                          const std::optional<std::string>& cardCWD);

} // namespace vidav::HerdrOccupantLine
