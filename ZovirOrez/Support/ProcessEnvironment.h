// The process's own environment as a map, for rules written against "an environment".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// Environment variables by name. Ordered, so anything built from it (a payload, a stored record) comes out
/// the same way every time.
using EnvironmentVariables = std::map<std::string, std::string>;

/// A snapshot of this process's environment, read at each call. An entry without "=" is skipped; a name that
/// appears twice keeps its first value, as getenv(3) would.
EnvironmentVariables processEnvironment();

/// Another process's environment from its block of NUL-terminated "NAME=value" strings: each split at its
/// first "=", a string without "=" or not UTF-8 skipped, an empty string ending the block, a later duplicate
/// replacing an earlier one. Absent when nothing is left, never empty.
[[nodiscard]] std::optional<EnvironmentVariables> parseEnvironmentBlock(std::string_view block);

} // namespace vidav
