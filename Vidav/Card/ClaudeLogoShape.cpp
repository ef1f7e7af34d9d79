#include "Vidav/Card/ClaudeLogoShape.h"

#include <algorithm>
#include <charconv>

namespace vidav::ClaudeLogoShape {

namespace {

// Twelve rays round (12, 12), drawn for this program: a flat cap on the top and right rays, two curved
// flanks, one absolute corner at the bottom ray.
constexpr std::string_view claudeLogoPathText =
    "m11.4 1h1.2l0.49 6.94l4.41 -5.47c-1.01 2.62 -2.02 5.9 -2.53 6.56l6.56 -2.53l-5.47 4.41l6.94 0.49v1.2"
    "l-6.94 0.49l5.47 4.41l-6.56 -2.53l2.53 6.56l-4.41 -5.47L12 23l-1.09 -6.94l-4.41 5.47c1.01 -2.62 2.02 "
    "-5.9 "
    "2.53 -6.56l-6.56 2.53l5.47 -4.41l-6.94 -1.09l6.94 -1.09l-5.47 -4.41l6.56 2.53l-2.53 -6.56l4.41 5.47Z";

bool isPathSeparator(char c) {
    return c == ' ' || c == ',';
}
bool isPathDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isPathLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void skipPathSeparators(std::string_view text, std::size_t& cursor) {
    while (cursor < text.size() && isPathSeparator(text[cursor]))
        ++cursor;
}

} // namespace

double readNumber(std::string_view text, std::size_t& cursor) {
    skipPathSeparators(text, cursor);
    const std::size_t start = cursor;
    if (cursor < text.size() && text[cursor] == '-')
        ++cursor;
    while (cursor < text.size() && isPathDigit(text[cursor]))
        ++cursor;
    if (cursor < text.size() && text[cursor] == '.') {
        ++cursor;
        while (cursor < text.size() && isPathDigit(text[cursor]))
            ++cursor;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + cursor, value);
    if (error != std::errc() || end != text.data() + cursor)
        return 0;
    return value;
}

bool numberFollows(std::string_view text, std::size_t cursor) {
    skipPathSeparators(text, cursor);
    return cursor < text.size() && (text[cursor] == '-' || text[cursor] == '.' || isPathDigit(text[cursor]));
}

ShapePath parseSVGPath(std::string_view text) {
    ShapePath path;
    PathPoint current;
    PathPoint subpathStart;
    char command = 'm';
    std::size_t cursor = 0;
    const auto point = [&](bool relative) {
        const double x = readNumber(text, cursor);
        const double y = readNumber(text, cursor);
        return relative ? PathPoint{current.x + x, current.y + y} : PathPoint{x, y};
    };
    while (true) {
        skipPathSeparators(text, cursor);
        if (cursor >= text.size())
            break;
        const std::size_t turnStart = cursor;
        if (isPathLetter(text[cursor])) {
            command = text[cursor++];
        } else if (!numberFollows(text, cursor)) {
            // A stray character, or a number where the command takes none: skipped, so the parse ends.
            ++cursor;
            continue;
        }
        switch (command) {
        case 'm':
        case 'M':
            current = point(command == 'm');
            subpathStart = current;
            path.push_back({PathElement::Kind::moveTo, current, {}, {}});
            command = command == 'm' ? 'l' : 'L';
            break;
        case 'l':
        case 'L':
            current = point(command == 'l');
            path.push_back({PathElement::Kind::lineTo, current, {}, {}});
            break;
        case 'h':
        case 'H':
            current.x = (command == 'h' ? current.x : 0) + readNumber(text, cursor);
            path.push_back({PathElement::Kind::lineTo, current, {}, {}});
            break;
        case 'v':
        case 'V':
            current.y = (command == 'v' ? current.y : 0) + readNumber(text, cursor);
            path.push_back({PathElement::Kind::lineTo, current, {}, {}});
            break;
        case 'c':
        case 'C': {
            // All three points of "c" are measured from where the segment starts.
            const PathPoint control1 = point(command == 'c');
            const PathPoint control2 = point(command == 'c');
            current = point(command == 'c');
            path.push_back({PathElement::Kind::curveTo, current, control1, control2});
            break;
        }
        case 'z':
        case 'Z':
            if (cursor == turnStart) {
                ++cursor; // a number after a close: nothing to repeat
                break;
            }
            path.push_back({PathElement::Kind::close, subpathStart, {}, {}});
            current = subpathStart;
            break;
        default:
            // An unknown command skips the character after its letter, then one character per turn up to
            // the next letter.
            ++cursor;
            break;
        }
        if (cursor == turnStart)
            ++cursor;
    }
    return path;
}

const ShapePath& basePath() {
    static const ShapePath path = parseSVGPath(claudeLogoPathText);
    return path;
}

ShapePath chipPath(double x, double y, double width, double height) {
    const double scale = std::min(width, height) / 24;
    const auto placed = [&](PathPoint point) { return PathPoint{x + point.x * scale, y + point.y * scale}; };
    ShapePath path = basePath();
    for (auto& element : path) {
        element.to = placed(element.to);
        if (element.kind == PathElement::Kind::curveTo) {
            element.control1 = placed(element.control1);
            element.control2 = placed(element.control2);
        }
    }
    return path;
}

} // namespace vidav::ClaudeLogoShape
