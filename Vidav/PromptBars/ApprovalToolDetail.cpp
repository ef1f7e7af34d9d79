#include "Vidav/PromptBars/ApprovalToolDetail.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vidav::ApprovalToolDetail {

namespace {

std::optional<std::string> stringField(const JSONValue& input, const char* key) {
    const auto found = input.find(key);
    if (found == input.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

/// A JSON number that is exactly a 64-bit signed integer; a fraction or a numeric string is not one.
std::optional<std::int64_t> integerField(const JSONValue& input, const char* key) {
    const auto found = input.find(key);
    if (found == input.end())
        return std::nullopt;
    if (found->is_number_integer()) {
        if (found->is_number_unsigned() &&
            found->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return found->get<std::int64_t>();
    }
    return std::nullopt;
}

/// The first `count` characters; when ICU cannot count them, a byte cut that keeps whole UTF-8 sequences
/// keeps the bound anyway.
std::string cut(const std::string& text, std::size_t count) {
    if (auto prefix = prefixCharacters(text, count))
        return std::move(*prefix);
    std::size_t end = std::min(text.size(), count);
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string valueText(const JSONValue& value) {
    return value.is_string() ? value.get<std::string>() : compactJSON(value);
}

std::optional<int> limitOr(std::optional<int> maxLines, int fallback) {
    return maxLines ? maxLines : std::optional<int>(fallback);
}

/// The path row: the value of "file_path" when it is a string, whole (never cut to its last component).
void addPath(std::vector<Row>& rows, const JSONValue& input) {
    if (auto path = stringField(input, "file_path"))
        rows.push_back({RowKind::path, {}, std::move(*path), 1, true});
}

} // namespace

std::vector<Row> rows(const std::string& tool, const std::optional<JSONValue>& toolInput,
                      std::optional<int> maxLines, bool showsDescription, const std::string& linesWord) {
    std::vector<Row> rows;
    if (!toolInput || !toolInput->is_object())
        return rows;
    const JSONValue& input = *toolInput;
    if (tool == "Bash") {
        if (auto command = stringField(input, "command"))
            rows.push_back({RowKind::command, "$", std::move(*command), maxLines});
        if (auto description = stringField(input, "description");
            showsDescription && description && !description->empty())
            rows.push_back({RowKind::description, {}, std::move(*description), maxLines});
    } else if (tool == "Edit") {
        addPath(rows, input);
        if (const auto old = stringField(input, "old_string"))
            rows.push_back({RowKind::removed, "\u2212", cut(*old, editCut), limitOr(maxLines, 2)});
        if (const auto replacement = stringField(input, "new_string"))
            rows.push_back({RowKind::added, "+", cut(*replacement, editCut), limitOr(maxLines, 2)});
    } else if (tool == "Write") {
        addPath(rows, input);
        if (const auto content = stringField(input, "content"))
            rows.push_back({RowKind::content, {}, cut(*content, contentCut), limitOr(maxLines, 4)});
    } else if (tool == "Read") {
        addPath(rows, input);
        const auto offset = integerField(input, "offset");
        const auto limit = integerField(input, "limit");
        std::int64_t first = 0;
        std::int64_t last = 0;
        // A range whose ends do not fit the integers the agent counts in is no range to show.
        if (offset && limit && !__builtin_add_overflow(*offset, 1, &first) &&
            !__builtin_add_overflow(*offset, *limit, &last))
            rows.push_back({RowKind::range,
                            {},
                            linesWord + " " + std::to_string(first) + "\u2013" + std::to_string(last),
                            1});
    } else if (tool == "Grep" || tool == "Glob") {
        if (auto pattern = stringField(input, "pattern")) {
            if (tool == "Grep")
                rows.push_back({RowKind::grepPattern, "/", std::move(*pattern), limitOr(maxLines, 2)});
            else
                rows.push_back({RowKind::globPattern, {}, std::move(*pattern), limitOr(maxLines, 2)});
        }
        if (auto path = stringField(input, "path"))
            rows.push_back({RowKind::searchPath, {}, std::move(*path), 1, true});
    } else {
        std::vector<std::string> keys;
        keys.reserve(input.size());
        for (auto item = input.begin(); item != input.end(); ++item)
            keys.push_back(item.key());
        const std::size_t shown = std::min(keys.size(), argumentRows);
        std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(shown), keys.end());
        for (std::size_t index = 0; index < shown; ++index)
            rows.push_back({RowKind::argument, keys[index],
                            cut(valueText(*input.find(keys[index])), argumentCut), limitOr(maxLines, 2)});
    }
    return rows;
}

} // namespace vidav::ApprovalToolDetail
