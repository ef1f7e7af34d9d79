#include "Vidav/Platform/SoftwareRasterizer.h"

#include <cstdlib>

namespace vidav::SoftwareRasterizer {

std::optional<std::string> threadCount(const EnvironmentVariables& environment) {
    // Whoever set it, even empty, chose for this machine.
    if (environment.contains(threadCountVariable))
        return std::nullopt;
    return "0";
}

void exportBeforeThreads() {
    if (const auto count = threadCount(processEnvironment()))
        ::setenv(threadCountVariable, count->c_str(), 0);
}

} // namespace vidav::SoftwareRasterizer
