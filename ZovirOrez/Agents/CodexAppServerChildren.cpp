#include "ZovirOrez/Agents/CodexAppServerChildren.h"

#include <mutex>
#include <set>

namespace vidav::CodexAppServerChildren {
namespace {

struct AppServerChildRegistry {
    std::mutex lock;
    std::set<std::int32_t> pids;
};

AppServerChildRegistry& appServerChildRegistry() {
    static AppServerChildRegistry registry;
    return registry;
}

} // namespace

void add(std::int32_t pid) {
    // No process of ours has an id below 1; such an id would stand for a process group or every process.
    if (pid < 1)
        return;
    auto& registry = appServerChildRegistry();
    const std::lock_guard guard(registry.lock);
    registry.pids.insert(pid);
}

void remove(std::int32_t pid) {
    auto& registry = appServerChildRegistry();
    const std::lock_guard guard(registry.lock);
    registry.pids.erase(pid);
}

bool contains(std::int32_t pid) {
    auto& registry = appServerChildRegistry();
    const std::lock_guard guard(registry.lock);
    return registry.pids.contains(pid);
}

} // namespace vidav::CodexAppServerChildren
