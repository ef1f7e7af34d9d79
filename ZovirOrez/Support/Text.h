// Text helpers that every rule about names, ids and descriptions relies on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// `text` without white space and newline characters at either end. The set is Unicode's space separators
/// (Zs), line and paragraph separators (Zl, Zp), U+0009 to U+000D and U+0085. Invalid UTF-8 is kept as is.
std::string trimmed(std::string_view text);
/// Where trimmed(text) begins in `text`: the length of its leading white space.
std::size_t trimmedStart(std::string_view text);
/// Where trimmed(text) ends in `text`, trimming back no further than `start` (its trimmedStart).
std::size_t trimmedEnd(std::string_view text, std::size_t start);

/// Whether `text` is well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or values
/// past U+10FFFF. Text from another program is checked before it is edited or echoed back.
bool isValidUTF8(std::string_view text);

/// `text` with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD: what a reader of a
/// window cut from another program's file parses, so that one bad byte costs a character, not the line.
std::string repairedUTF8(std::string_view text);

/// Whether `text` has a carriage return that is not part of a CRLF. YAML ends a line there and TOML refuses
/// it; the installers' line editors, which split at line feeds, leave such a file alone.
bool hasLoneCarriageReturn(std::string_view text);

/// `text` without spaces and tabs at either end; newlines and other white space stay. A view into `text`.
std::string_view trimmedSpacesAndTabs(std::string_view text);

/// The non-empty pieces of `text` between `separator`s, in order; views into `text`.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator);

/// trimmed(text), or absent when nothing is left: the rule for values that count only when non-blank.
std::optional<std::string> trimmedNonEmpty(std::string_view text);

/// `text` in Unicode normalization form C (canonical composition): one spelling for a path or a name however
/// the system that typed it composed its accented letters. Text that is no valid UTF-8 is returned as it is.
/// ICU's composition tables are compiled into its common library, so no data file is needed.
std::string precomposed(std::string_view text);
/// Equal as Unicode text: byte-equal, or equal once both are precomposed.
bool canonicallyEqual(std::string_view left, std::string_view right);

/// Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

/// The byte offset of the first number character (any code point with a Unicode numeric value, decimal
/// digits included) in `text`, or npos when it has none.
std::size_t firstNumberCharacter(std::string_view text);

/// Whether `text` is non-empty and every code point of it is a number character.
bool isAllNumberCharacters(std::string_view text);

/// How many characters (extended grapheme clusters) `text` holds. Absent when ICU gives no character break
/// iterator: no count is better than a wrong one.
[[nodiscard]] std::optional<std::size_t> characterCount(std::string_view text);

/// The first `count` characters (extended grapheme clusters) of `text`; never cuts a cluster such as a flag
/// or a letter with combining marks. The whole text when it is shorter. Absent when ICU gives no character
/// break iterator, rather than a cut in the wrong place or the whole text.
[[nodiscard]] std::optional<std::string> prefixCharacters(std::string_view text, std::size_t count);

/// `text` as one word for a POSIX shell: in single quotes, each single quote inside written as "'"'"'"
/// (close, a double-quoted quote, reopen). Every byte stands for itself; nothing is expanded, split or
/// globbed.
std::string shellQuoted(std::string_view text);

/// `text` as one word for a POSIX shell, in the one quoting of shellQuoted, left bare only when every byte is
/// one the shell takes literally anywhere in a word (letters, digits and "_-./,:@%+") and the text is not
/// empty. The commands written into agents' files use it, so an ordinary path stays readable.
std::string shellWord(std::string_view text);

/// A path in standard form: a leading "~" or "~/" replaced by `home`, empty and "." components dropped, ".."
/// resolved lexically (never past the root), no trailing separator (except the root itself). Relative paths
/// stay relative. Symbolic links are not resolved.
std::string standardizedPath(std::string_view path, std::string_view home);

} // namespace vidav
