#include "ZovirOrez/HostInputs.h"

#include "ZovirOrez/Support/Text.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

HostInput<std::optional<VidavHome>>& homeInput() {
    static auto* input = new HostInput<std::optional<VidavHome>>(std::nullopt);
    return *input;
}

HostInput<CustomCLIConfigsProvider>& customConfigsInput() {
    static auto* input = new HostInput<CustomCLIConfigsProvider>(
        CustomCLIConfigsProvider{[]() -> std::optional<std::string> { return std::nullopt; }});
    return *input;
}

std::string passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

} // namespace

VidavHome::VidavHome(std::string path) : path(std::move(path)) {
    // A leading tilde in a home can only mean the system home; system() never passes one.
    const std::string tildeHome = this->path.starts_with("~") ? system().standardizedPath : std::string();
    standardizedPath = vidav::standardizedPath(this->path, tildeHome);
}

VidavHome::VidavHome(std::string path, std::string standardizedPath)
    : path(std::move(path)), standardizedPath(std::move(standardizedPath)) {}

VidavHome VidavHome::system() {
    const char* env = std::getenv("HOME");
    std::string home = (env && *env) ? std::string(env) : passwordDatabaseHome();
    if (home.starts_with("~"))
        home = passwordDatabaseHome();
    return VidavHome(home);
}

VidavHome VidavHome::current() {
    return homeInput().withLock([](std::optional<VidavHome>& stored) {
        if (!stored)
            stored = system();
        return *stored;
    });
}

void VidavHome::setCurrent(std::optional<VidavHome> home) { homeInput().set(std::move(home)); }

VidavClock VidavClock::system() {
    return VidavClock{[] { return std::chrono::system_clock::now(); }};
}

CustomCLIConfigsProvider customCLIConfigsProvider() {
    // Take the provider under the lock, call it outside: a provider may read settings that take locks of
    // their own.
    return [] {
        const CustomCLIConfigsProvider provider = customConfigsInput().get();
        return provider ? provider() : std::nullopt;
    };
}

void setCustomCLIConfigsProvider(CustomCLIConfigsProvider provider) {
    customConfigsInput().set(std::move(provider));
}

} // namespace vidav
