// Where the application's hook server listens and the bridge connects: both compute it by one rule.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vidav::SocketPath {

/// The longest path, in UTF-8 bytes, that fits a Unix-domain socket address with its terminating NUL on
/// every system either program may talk to (the smallest path field is 104 bytes).
inline constexpr std::size_t maximumPathBytes = 103;

/// Names another socket in place of the per-user default.
inline constexpr std::string_view environmentVariable = "VIDAV_SOCKET_PATH";

/// resolve() of this process's environment, read at each call.
std::string path();

/// "VIDAV_SOCKET_PATH" exactly as set (not trimmed, not checked, even when empty); otherwise
/// "/tmp/vidav-<real uid>.sock". The length is not checked here: callers ask fitsSunPath() first.
std::string resolve(const EnvironmentVariables& environment);

/// Whether the path's UTF-8 byte count is at most maximumPathBytes.
inline bool fitsSunPath(std::string_view path) {
    return path.size() <= maximumPathBytes;
}

} // namespace vidav::SocketPath
