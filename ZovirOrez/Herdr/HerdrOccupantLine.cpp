#include "ZovirOrez/Herdr/HerdrOccupantLine.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>

namespace vidav::HerdrOccupantLine {
namespace {

constexpr std::array<char32_t, 14> herdrMarkGlyphs{U'\u2733', U'\u273B', U'\u273D', U'\u2736', U'\u25D1',
                                                   U'\u25D0', U'\u25D2', U'\u25D3', U'\u25CF', U'\u25CB',
                                                   U'\u25C6', U'\u25C7', U'\u23FA', U'\u23F3'};
constexpr std::string_view herdrEllipsis = "\u2026";
constexpr std::string_view herdrDots = "...";
constexpr std::string_view herdrTitleSeparator = " | ";

/// The first scalar of `text` and its length in bytes; absent for text that does not start with a whole,
/// valid UTF-8 sequence.
std::optional<std::pair<char32_t, std::size_t>> firstHerdrScalar(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || text.size() < length || !isValidUTF8(text.substr(0, length)))
        return std::nullopt;
    char32_t scalar = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t index = 1; index < length; ++index)
        scalar = (scalar << 6) | (static_cast<unsigned char>(text[index]) & 0x3F);
    return std::pair{scalar, length};
}

bool isVariationSelector(char32_t scalar) {
    return scalar >= U'\uFE00' && scalar <= U'\uFE0F';
}

/// The line without its glyph, trimmed; absent when the line is absent.
std::optional<std::string> herdrStrippedTrimmed(const std::optional<std::string>& line) {
    if (!line)
        return std::nullopt;
    return trimmed(strippingLeadingStatusGlyph(*line));
}

// One step of the folder form: blanks dropped where they stand outside the path (before its leading "/" or
// "~" and after its final "/", never those inside a name), standardised, without a trailing "/".
std::string folderPass(std::string_view path) {
    const std::size_t start = trimmedStart(path);
    const std::string_view core = path.substr(start, trimmedEnd(path, start) - start);
    if (core.empty())
        return {};
    std::string text =
        core.starts_with('/') || core.starts_with('~') ? "" : std::string(path.substr(0, start));
    text += core;
    if (!core.ends_with('/'))
        text += path.substr(start + core.size());
    std::string standard = standardizedPath(text, VidavHome::current().path);
    while (standard.size() >= 2 && standard.ends_with('/'))
        standard.pop_back();
    return standard;
}

enum class LaterStep { unchanged, droppedLastName, needsWholePass };

// The same step on a form a step gave, in the time of the blanks it looks at. Such a form is standardised: a
// step either leaves it as it is or drops its last name when that name is all blanks (with the "/" before
// it), unless blanks stand before a leading "/" or "~", or a "~" is to be expanded, which the whole step
// does. `start` is trimmedStart(form), which dropping a last name leaves as it was.
LaterStep laterFolderPass(std::string& form, std::size_t start) {
    const std::size_t end = trimmedEnd(form, start);
    if (end == start)
        return LaterStep::needsWholePass;
    const bool leadingBlanks = start > 0;
    if (leadingBlanks ? form[start] == '/' || form[start] == '~' : form == "~" || form.starts_with("~/"))
        return LaterStep::needsWholePass;
    if (end == form.size() || form[end - 1] != '/')
        return LaterStep::unchanged;
    form.resize(end == 1 ? 1 : end - 1);
    return LaterStep::droppedLastName;
}

} // namespace

bool isStatusGlyph(char32_t scalar) {
    return (scalar >= U'\u2800' && scalar <= U'\u28FF') ||
           std::ranges::find(herdrMarkGlyphs, scalar) != herdrMarkGlyphs.end();
}

std::string strippingLeadingStatusGlyph(std::string_view line) {
    const auto first = firstHerdrScalar(line);
    if (!first || !isStatusGlyph(first->first))
        return std::string(line);
    std::string_view rest = line.substr(first->second);
    while (const auto next = firstHerdrScalar(rest)) {
        if (!isVariationSelector(next->first))
            break;
        rest = rest.substr(next->second);
    }
    return std::string(trimmedSpacesAndTabs(rest));
}

std::optional<std::string> normalizedFolder(const std::optional<std::string>& path) {
    if (!path || trimmed(*path).empty())
        return std::nullopt;
    // Normalised until nothing changes, so that the form of a folder is one form: cutting the final "/" of
    // "/x/my dir /" leaves a blank at the end that is the folder's own, and "d// / / /" loses one "/ " a
    // step. A step that changes the text shortens it, but for the home it may put for a "~" once. Each step
    // after the first looks only at the blanks at the ends, so a folder of many "/ " layers costs its length.
    std::string form = *path;
    std::optional<std::size_t> start; // trimmedStart(form), once form is what a whole step gave
    for (std::size_t pass = 0, passes = form.size() + 2; pass < passes; ++pass) {
        if (start) {
            const LaterStep step = laterFolderPass(form, *start);
            if (step == LaterStep::unchanged)
                break;
            if (step == LaterStep::droppedLastName)
                continue;
        }
        std::string next = folderPass(form);
        start = trimmedStart(next);
        if (next == form)
            break;
        form = std::move(next);
    }
    if (form.empty())
        return std::nullopt;
    return form;
}

bool isTruncated(const std::optional<std::string>& line) {
    if (!line)
        return false;
    const std::string text = trimmed(*line);
    return !text.empty() && (text.ends_with(herdrEllipsis) || text.ends_with(herdrDots));
}

std::optional<std::string> paneTitle(const std::optional<std::string>& line) {
    if (!line)
        return std::nullopt;
    const std::string stripped = strippingLeadingStatusGlyph(*line);
    if (trimmed(stripped).empty())
        return std::nullopt;
    const auto separator = stripped.rfind(herdrTitleSeparator);
    return trimmedNonEmpty(separator == std::string::npos ? std::string_view(stripped)
                                                          : std::string_view(stripped).substr(0, separator));
}

bool truncatedLineMatches(const std::optional<std::string>& line, const std::optional<std::string>& cardTitle,
                          const std::optional<std::string>& cardCWD) {
    const auto text = herdrStrippedTrimmed(line);
    if (!text)
        return false;
    std::string_view prefix = *text;
    if (prefix.ends_with(herdrEllipsis))
        prefix.remove_suffix(herdrEllipsis.size());
    else if (prefix.ends_with(herdrDots))
        prefix.remove_suffix(herdrDots.size());
    else
        return false;
    if (!cardTitle)
        return false;
    const std::string title = trimmed(*cardTitle);
    if (title.empty())
        return false;
    const auto folder = normalizedFolder(cardCWD);
    if (!folder)
        return false;
    const std::string leaf = folder->substr(folder->rfind('/') + 1);
    if (leaf.empty())
        return false;
    const std::string head = title + std::string(herdrTitleSeparator);
    return prefix.starts_with(head) && prefix.size() > head.size() && (head + leaf).starts_with(prefix);
}

} // namespace vidav::HerdrOccupantLine
