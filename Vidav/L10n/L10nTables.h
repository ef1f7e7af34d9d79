// The nine language tables, shipped as data files in Resources/L10n/ and compiled into the application.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vidav::L10nTables {

/// A language's texts by key.
using Table = std::unordered_map<std::string, std::string>;

/// The table codes, in the order the tables are built.
inline constexpr std::array<std::string_view, 9> codes{"en", "zh", "zh-Hant", "de", "ja",
                                                       "ko", "tr", "es",      "fr"};

/// The shipped file of the table `code` (one of `codes`) as it was compiled in; empty for any other code.
std::string_view source(std::string_view code);

/// Reads a table file: one JSON object of texts. Fails on anything else, on a key given twice and on a value
/// that is not a text, naming the problem.
[[nodiscard]] std::expected<Table, std::string> decode(std::string_view json);

/// The table `code`, decoded once on first use; absent for a code without a table. A shipped file that does
/// not decode gives an empty table (the tests hold every shipped file to `decode`).
const Table* table(std::string_view code);

} // namespace vidav::L10nTables
