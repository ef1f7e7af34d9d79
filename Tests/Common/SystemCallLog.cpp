#include "SystemCallLog.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace vidav::testing {
namespace {

std::atomic<bool> recording{false};

std::mutex& logLock() {
    static std::mutex lock;
    return lock;
}

std::vector<SystemCallLog::Call>& logged() {
    static std::vector<SystemCallLog::Call> calls;
    return calls;
}

void record(SystemCallLog::Call call) {
    if (!recording.load())
        return;
    const std::lock_guard lock(logLock());
    logged().push_back(std::move(call));
}

std::string descriptorPath(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

SystemCallLog::SystemCallLog() {
    const std::lock_guard lock(logLock());
    logged().clear();
    recording.store(true);
}

SystemCallLog::~SystemCallLog() {
    recording.store(false);
}

std::vector<SystemCallLog::Call> SystemCallLog::calls() const {
    const std::lock_guard lock(logLock());
    return logged();
}

std::vector<SystemCallLog::Call> SystemCallLog::calls(const std::string& name) const {
    std::vector<Call> named;
    for (Call& call : calls())
        if (call.name == name)
            named.push_back(std::move(call));
    return named;
}

bool SystemCallLog::placedDurably(const std::string& target) const {
    const std::vector<Call> all = calls();
    std::size_t placed = all.size();
    for (std::size_t index = 0; index < all.size(); ++index)
        if ((all[index].name == "rename" || all[index].name == "link") && all[index].to == target)
            placed = index;
    if (placed == all.size())
        return false;
    const auto flushes = [&](std::size_t from, std::size_t to, const std::string& path) {
        for (std::size_t index = from; index < to; ++index)
            if (all[index].name == "fsync" && all[index].path == path)
                return true;
        return false;
    };
    const std::string folder = target.substr(0, target.rfind('/'));
    return flushes(0, placed, all[placed].path) && flushes(placed + 1, all.size(), folder);
}

} // namespace vidav::testing

using vidav::testing::SystemCallLog;

extern "C" {

mode_t umask(mode_t mask) noexcept {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mask));
    vidav::testing::record(SystemCallLog::Call{"umask", octal, {}});
    static const auto call = vidav::testing::real<mode_t (*)(mode_t)>("umask");
    return call(mask);
}

int fsync(int fd) {
    if (vidav::testing::recording.load())
        vidav::testing::record(SystemCallLog::Call{"fsync", vidav::testing::descriptorPath(fd), {}});
    static const auto call = vidav::testing::real<int (*)(int)>("fsync");
    return call(fd);
}

int rename(const char* from, const char* to) noexcept {
    vidav::testing::record(SystemCallLog::Call{"rename", from, to});
    static const auto call = vidav::testing::real<int (*)(const char*, const char*)>("rename");
    return call(from, to);
}

int link(const char* from, const char* to) noexcept {
    vidav::testing::record(SystemCallLog::Call{"link", from, to});
    static const auto call = vidav::testing::real<int (*)(const char*, const char*)>("link");
    return call(from, to);
}

} // extern "C"
