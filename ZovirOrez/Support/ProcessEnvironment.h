// The process's own environment as a map, for rules written against "an environment".
#pragma once

#include <map>
#include <string>

namespace vidav {

/// Environment variables by name. Ordered, so anything built from it (a payload, a stored record) comes out
/// the same way every time.
using EnvironmentVariables = std::map<std::string, std::string>;

/// A snapshot of this process's environment, read at each call. An entry without "=" is skipped; a name that
/// appears twice keeps its first value, as getenv(3) would.
EnvironmentVariables processEnvironment();

} // namespace vidav
