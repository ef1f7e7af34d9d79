// Which socket a session's herdr server listens on: the candidates in a fixed order, and the first that is a
// socket of the current user.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace vidav::HerdrSocketDiscovery {

inline constexpr std::string_view environmentKey = "HERDR_SOCKET_PATH";
inline constexpr std::string_view configHomeKey = "XDG_CONFIG_HOME";
/// Below the home folder.
inline constexpr std::string_view conventionalRelativePath = ".config/herdr/herdr.sock";
/// Below the configuration home.
inline constexpr std::string_view conventionalPathUnderConfigHome = "herdr/herdr.sock";
/// The longest path a socket address holds, its terminating NUL aside.
inline constexpr std::size_t maximumPathBytes = 103;

/// The socket paths to try, best first: the session's own "HERDR_SOCKET_PATH", the peers' in the order given,
/// the ambient one, the ambient configuration home's herdr socket, then the one under `home`. Empty values
/// are skipped and a repeated path keeps its first place; nothing is expanded or checked on disk.
std::vector<std::string> candidates(const EnvironmentVariables& sessionEnvironment,
                                    const std::vector<EnvironmentVariables>& peerEnvironments,
                                    const EnvironmentVariables& ambient, const std::string& home);

/// How a path's own status is read, without following a symbolic link (lstat(2)'s shape).
using FileStatusCall = std::function<int(const char* path, struct stat* status)>;

/// Whether `path` is a socket itself (not a link to one) owned by `owner`. An empty path or one too long
/// for a socket address is refused before the file system is asked.
bool isUsableSocket(const std::string& path, std::uint32_t owner);
bool isUsableSocket(const std::string& path, std::uint32_t owner, const FileStatusCall& fileStatus);

using SocketPredicate = std::function<bool(const std::string& path)>;

/// The first candidate `isUsable` accepts (by default a socket of this process's real user), asking it once
/// per candidate in order and no more after the first yes.
std::optional<std::string> resolve(const EnvironmentVariables& sessionEnvironment,
                                   const std::vector<EnvironmentVariables>& peerEnvironments,
                                   const EnvironmentVariables& ambient, const std::string& home,
                                   const SocketPredicate& isUsable = {});

} // namespace vidav::HerdrSocketDiscovery
