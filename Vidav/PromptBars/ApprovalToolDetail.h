// What a pending permission request is about to do, in a few short rows: the shell command, the file and the
// text being replaced, the file being written, the lines being read, the search pattern, or the first
// arguments of any other tool. Built from the tool's name and input alone; the view only draws the rows.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vidav::ApprovalToolDetail {

/// What a row shows; the view picks the font and colour by it.
enum class RowKind {
    path,
    command,
    description,
    removed,
    added,
    content,
    range,
    grepPattern,
    globPattern,
    searchPath,
    argument
};

constexpr std::array<EnumName<RowKind>, 11> enumNames(RowKind) {
    return {{{RowKind::path, "path"},
             {RowKind::command, "command"},
             {RowKind::description, "description"},
             {RowKind::removed, "removed"},
             {RowKind::added, "added"},
             {RowKind::content, "content"},
             {RowKind::range, "range"},
             {RowKind::grepPattern, "grepPattern"},
             {RowKind::globPattern, "globPattern"},
             {RowKind::searchPath, "searchPath"},
             {RowKind::argument, "argument"}}};
}

struct Row {
    RowKind kind = RowKind::argument;
    /// The small text in front ("$", "−", "+", "/") or, for an argument row, the key; empty for none.
    std::string prefix;
    std::string text;
    /// Lines the row may take before the tail is cut; absent for no limit.
    std::optional<int> lineLimit;
    /// The path rows keep their end in view: they are cut at the head.
    bool cutsAtHead = false;

    bool operator==(const Row&) const = default;
};

/// The characters (grapheme clusters) kept of an edit's old and new text, of written content and of an
/// argument value.
inline constexpr std::size_t editCut = 120;
inline constexpr std::size_t contentCut = 200;
inline constexpr std::size_t argumentCut = 160;
/// How many arguments a tool without rows of its own shows, in ascending key order.
inline constexpr std::size_t argumentRows = 4;

/// The rows for `tool` (compared exactly: "bash" is any other tool) and its input. `linesWord` is the
/// localised word of the Read range ("lines"); `showsDescription` lets a Bash request show its own
/// description.
std::vector<Row> rows(const std::string& tool, const std::optional<JSONValue>& toolInput,
                      std::optional<int> maxLines, bool showsDescription, const std::string& linesWord);

} // namespace vidav::ApprovalToolDetail
