// The running version and build, as the build names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::AppVersion {

/// The version the build names, else "1.0".
std::string current();
/// The build number the build names, else "0".
std::string build();

/// `entry` when it is present and not empty, else `fallback`.
std::string orFallback(std::optional<std::string_view> entry, std::string_view fallback);

} // namespace vidav::AppVersion
