// Line-level reading of TOML text, for the editors that change one key and leave every other line as it was,
// and for the readers of Codex's config.toml and rules files, which need no full TOML parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::TOMLLines {

/// The text split at every line feed; a final line feed gives a last, empty line.
std::vector<std::string> split(std::string_view text);
std::string join(const std::vector<std::string>& lines);
/// Without spaces and tabs at either end. A carriage return is the first half of a CRLF line ending, so it is
/// trimmed too.
std::string_view trimBlanks(std::string_view text);
/// "\r" when `line` ends in a carriage return (its file's lines end in CRLF), else nothing: what a line added
/// beside it ends with.
std::string_view lineEndingOf(std::string_view line);

/// A `key = value` line, read by hand: the key's dotted segments, bare or quoted (quotes removed, a basic
/// string's escapes applied), and the value's text up to a comment, without blanks at either end.
struct KeyValueLine {
    std::vector<std::string> key;
    /// The key as written, without the blanks around it.
    std::string_view keyText;
    std::string_view value;
};
/// Absent for any line that is not a key followed by "=".
std::optional<KeyValueLine> keyValueLine(std::string_view line);

/// For each line, whether it begins inside a value opened on an earlier line: an open bracket or brace, or
/// an open triple-quoted string. Comments and strings are skipped, so a "[" inside them opens nothing. Such a
/// line is never a table header or a key.
std::vector<bool> continuationLines(const std::vector<std::string>& lines);

/// The quoting state of a walk over TOML-like text, one byte at a time: a double quote opens a basic string
/// in which a backslash escapes the next character, a single quote a literal string without escapes.
struct QuoteWalk {
    char quote = 0;
    bool escaped = false;

    /// Takes the next character; true when it stands outside every quote (so it may be syntax), false for a
    /// quote mark and for everything inside a string.
    bool outside(char c);
    /// Whether a string is still open (an escape at the end counts as open).
    bool open() const { return quote != 0 || escaped; }
};

/// `line` up to its first "#" outside a quoted string (inside a basic string a backslash escapes the next
/// character; a literal string has no escapes). A quote mark or "#" that carries a combining mark is a plain
/// character. Nothing is trimmed.
std::string_view stripComment(std::string_view line);

/// The raw text between the brackets of a table header line, trimmed, quotes and dots kept; absent for any
/// other line and for an array-of-tables header. The comment is not stripped here.
std::optional<std::string> tableName(std::string_view line);

/// A value's text, trimmed, without one pair of enclosing quote marks of the same kind (no escapes applied).
std::string scalarString(std::string_view text);

/// The dotted key segments of a table header line ("[a . 'b.c']" gives a, b.c); absent for any other line,
/// for an array-of-tables header ("[[…]]") and for a header without segments.
std::optional<std::vector<std::string>> tableSegments(std::string_view line);

} // namespace vidav::TOMLLines
