#include "ZovirOrez/Bridge/SocketPath.h"

#include <cstdlib>
#include <unistd.h>

namespace vidav::SocketPath {
namespace {

std::string defaultPath() {
    return "/tmp/vidav-" + std::to_string(::getuid()) + ".sock";
}

} // namespace

std::string path() {
    // Only one variable decides, so read it directly rather than copying the whole environment.
    const std::string name(environmentVariable);
    if (const char* value = std::getenv(name.c_str()))
        return value;
    return defaultPath();
}

std::string resolve(const EnvironmentVariables& environment) {
    if (const auto found = environment.find(std::string(environmentVariable)); found != environment.end())
        return found->second;
    return defaultPath();
}

} // namespace vidav::SocketPath
