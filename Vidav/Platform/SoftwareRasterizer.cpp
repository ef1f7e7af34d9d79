#include "Vidav/Platform/SoftwareRasterizer.h"

#include "ZovirOrez/Platform/ProcessRunner.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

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

bool prefersSoftwareSceneGraph(const EnvironmentVariables& environment,
                               const std::function<bool()>& hasGpuDevice) {
    const auto value = [&](const char* name) -> std::optional<std::string_view> {
        const auto found = environment.find(name);
        if (found == environment.end())
            return std::nullopt;
        return found->second;
    };
    for (const char* chosen : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        if (const auto named = value(chosen); named && !named->empty())
            return false;
    if (const auto forced = value("LIBGL_ALWAYS_SOFTWARE"); forced && !forced->empty() && *forced != "0")
        return true;
    if (const auto driver = value("GALLIUM_DRIVER");
        driver && (*driver == "llvmpipe" || *driver == "softpipe" || *driver == "swr"))
        return true;
    return !hasGpuDevice();
}

bool machineHasGpuDevice() {
    std::error_code error;
    if (std::filesystem::exists("/dev/nvidiactl", error))
        return true;
    for (std::filesystem::directory_iterator entry("/dev/dri", error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().filename().string().starts_with("renderD"))
            return true;
    return false;
}

bool chooseSceneGraphBeforeThreads() {
    const EnvironmentVariables environment = processEnvironment();
    if (!prefersSoftwareSceneGraph(environment, machineHasGpuDevice))
        return false;
    // The process keeps them (Qt's threads read the environment while they run); its children do not.
    for (const auto& [name, value] :
         {std::pair{xcbOpenGLVariable, "none"}, std::pair{xcbNoSharedMemoryVariable, "1"}})
        if (!environment.contains(name) && ::setenv(name, value, 0) == 0)
            setForChildren(name, std::nullopt);
    return true;
}

} // namespace vidav::SoftwareRasterizer
