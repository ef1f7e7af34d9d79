#include "ZovirOrez/Host/HostInputs.h"

#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <array>
#include <cstdlib>
#include <unistd.h>

namespace vidav {
namespace {

/// Far more accounts than a machine keeps in its own file; a larger one is not read.
constexpr std::size_t passwordFileLimit = 16u << 20;

HostInput<std::optional<VidavHome>>& homeInput() {
    static auto* input = new HostInput<std::optional<VidavHome>>(std::nullopt);
    return *input;
}

HostInput<CustomCLIConfigsProvider>& customConfigsInput() {
    static auto* input = new HostInput<CustomCLIConfigsProvider>(
        CustomCLIConfigsProvider{[]() -> std::optional<std::string> { return std::nullopt; }});
    return *input;
}

/// Only an absolute folder can be a home: anything else would resolve against whatever folder we run in.
bool isUsableHome(const char* home) {
    return home && home[0] == '/';
}

} // namespace

std::optional<std::string> homeInPasswordFile(std::string_view text, unsigned long uid) {
    const std::string wanted = std::to_string(uid);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Comments and the "+"/"-" lines that once pulled in a network database are no one's entry.
        if (line.empty() || line.front() == '#' || line.front() == '+' || line.front() == '-')
            continue;
        // name:password:uid:gid:comment:home:shell
        std::array<std::string_view, 6> fields;
        std::string_view rest = line;
        std::size_t count = 0;
        for (; count < fields.size(); ++count) {
            const std::size_t colon = rest.find(':');
            fields[count] = rest.substr(0, colon);
            if (colon == std::string_view::npos) {
                ++count;
                break;
            }
            rest.remove_prefix(colon + 1);
        }
        if (count < fields.size() || fields[2] != wanted)
            continue;
        if (fields[5].empty())
            return std::nullopt;
        return std::string(fields[5]);
    }
    return std::nullopt;
}

std::optional<std::string> passwordDatabaseHome() {
    const auto text = readSmallRegularFile("/etc/passwd", passwordFileLimit);
    return text ? homeInPasswordFile(*text, ::getuid()) : std::nullopt;
}

VidavHome::VidavHome(std::string path) : path(std::move(path)) {
    // A leading tilde in a home can only mean the system home; system() never passes one.
    const std::string tildeHome = this->path.starts_with("~") ? system().standardizedPath : std::string();
    standardizedPath = vidav::standardizedPath(this->path, tildeHome);
}

VidavHome::VidavHome(std::string path, std::string standardizedPath)
    : path(std::move(path)), standardizedPath(std::move(standardizedPath)) {}

VidavHome VidavHome::system() {
    const char* env = std::getenv("HOME");
    std::string home = "/";
    if (isUsableHome(env))
        home = env;
    else if (auto fromDatabase = passwordDatabaseHome(); fromDatabase && isUsableHome(fromDatabase->c_str()))
        home = std::move(*fromDatabase);
    // Absolute, so no tilde to expand: standardise directly rather than through init(path:), which would come
    // back here for a tilde.
    std::string standardized = vidav::standardizedPath(home, "");
    return VidavHome(std::move(home), std::move(standardized));
}

VidavHome VidavHome::current() {
    return homeInput().withLock([](std::optional<VidavHome>& stored) {
        if (!stored)
            stored = system();
        return *stored;
    });
}

void VidavHome::setCurrent(std::optional<VidavHome> home) {
    homeInput().set(std::move(home));
}

VidavClock VidavClock::system() {
    return VidavClock{[] { return std::chrono::system_clock::now(); }};
}

CustomCLIConfigsProvider customCLIConfigsProvider() {
    // Take the provider under the lock, call it outside: a provider may read settings that take locks of
    // their own.
    CustomCLIConfigsProvider provider = customConfigsInput().get();
    return [provider = std::move(provider)]() -> std::optional<std::string> {
        return provider ? provider() : std::nullopt;
    };
}

void setCustomCLIConfigsProvider(CustomCLIConfigsProvider provider) {
    customConfigsInput().set(std::move(provider));
}

} // namespace vidav
