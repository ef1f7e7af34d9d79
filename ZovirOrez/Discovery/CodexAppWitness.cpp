#include "ZovirOrez/Discovery/CodexAppWitness.h"

#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/Text.h"

#include <set>

namespace vidav::CodexAppProcesses {

std::optional<std::string> mainExecutablePrefix(std::string_view codexExecutablePath) {
    const auto bundle = CodexHookProvenance::appOuterBundle(codexExecutablePath);
    if (!bundle)
        return std::nullopt;
    return *bundle + "/contents/macos/";
}

CodexAppWitness verdict(std::optional<std::int32_t> pid) {
    if (!pid || *pid < 1 || CodexAppServerChildren::contains(*pid))
        return CodexAppWitness::undetermined;
    const ProcessTableReader& table = ProcessTable::reader();
    const auto executable = table.executablePath(*pid);
    if (!executable)
        return CodexAppWitness::undetermined;
    if (executable->empty() || !CodexProcesses::isCodexAppBundleExecutablePath(*executable))
        return CodexAppWitness::notApp;
    const auto prefix = mainExecutablePrefix(*executable);
    if (!prefix)
        return CodexAppWitness::notApp;
    std::set<std::int32_t> visited{*pid};
    std::int32_t current = *pid;
    for (int step = 0; step < verdictStepLimit; ++step) {
        const auto parent = ProcessInfo::parentPid(current);
        if (!parent)
            return step == 0 ? CodexAppWitness::undetermined : CodexAppWitness::notApp;
        if (*parent <= 1 || !visited.insert(*parent).second)
            return CodexAppWitness::notApp;
        if (const auto path = table.executablePath(*parent);
            path && lowercased(standardizedPath(*path, "")).starts_with(*prefix))
            return CodexAppWitness::isApp;
        current = *parent;
    }
    return CodexAppWitness::notApp;
}

bool looksLikeTheApp(std::int32_t pid) {
    if (pid < 1 || CodexAppServerChildren::contains(pid))
        return false;
    const auto executable = ProcessTable::reader().executablePath(pid);
    return executable && !executable->empty() && CodexProcesses::isCodexAppBundleExecutablePath(*executable);
}

bool isManagedCodexDaemon(std::int32_t pid) {
    if (pid < 1)
        return false;
    const ProcessTableReader& table = ProcessTable::reader();
    const auto executable = table.executablePath(pid);
    if (!executable)
        return false;
    if (CodexHookProvenance::isManagedDaemonPackage(*executable))
        return true;
    const auto slash = executable->rfind('/');
    if (executable->substr(slash == std::string::npos ? 0 : slash + 1) != "codex")
        return false;
    const auto argv = table.arguments(pid);
    return argv && CodexArgv::isManagedDaemon(*argv);
}

} // namespace vidav::CodexAppProcesses
