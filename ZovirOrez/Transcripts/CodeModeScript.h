// A byte scanner for the scripts Codex runs in code mode: just enough of string literals, comments and
// object literals to find a call and the keys of its object argument, never a syntax tree.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Positions are byte offsets into the script; no operation returns one past its end.
class CodeModeScript {
public:
    struct ObjectEntry {
        std::string key;                    ///< as written, escapes not decoded
        std::optional<std::size_t> valueAt; ///< none for a shorthand entry
    };

    explicit CodeModeScript(std::string_view source) : source_(source) {}

    /// Past the string literal or comment that starts at `at`; none when none starts there.
    std::optional<std::size_t> skipLiteralOrComment(std::size_t at) const;
    /// The first position from `at` that is no blank, line end or comment.
    std::size_t skipTrivia(std::size_t at) const;
    /// Where `pattern` next occurs from `at` outside literals and comments.
    std::optional<std::size_t> nextCode(std::string_view pattern, std::size_t at) const;
    /// The top-level entries of the object literal at `at`; none when it is no object or is cut short.
    std::optional<std::vector<ObjectEntry>> objectEntries(std::size_t at) const;
    /// Whether the value at `at` is `null` or `undefined`.
    bool isAbsentValue(std::optional<std::size_t> at) const;
    /// The keys of the first "permissions" object in the object argument at `at` whose values are present.
    std::set<std::string> permissionKeys(std::size_t at) const;

private:
    std::string_view source_;
};

} // namespace vidav
