#include "Vidav/Codex/CodexAppServerExecutable.h"

#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Support/Text.h"

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::CodexAppServerExecutable {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t codexPackageFileLimit = 64 * 1024;

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<fs::path> fallbackPaths(const fs::path& home) {
    const fs::path cli = "Applications/Codex.app/Contents/Resources/codex-cli/bin/codex";
    const fs::path plain = "Applications/Codex.app/Contents/Resources/codex";
    return {fs::path("/") / cli, fs::path("/") / plain, home / cli, home / plain};
}

std::optional<fs::path> packageEntrypoint(const fs::path& folder) {
    const auto text = readSmallRegularFile((folder / "codex-package.json").string(), codexPackageFileLimit);
    if (!text)
        return std::nullopt;
    const auto parsed = parseJSON(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const JSONValue* entry = jsonMember(*parsed, "entrypoint");
    if (entry == nullptr || !entry->is_string())
        return std::nullopt;
    const std::string relative = trimmed(entry->get<std::string>());
    if (relative.empty() || relative.front() == '/')
        return std::nullopt;
    const fs::path base = folder.lexically_normal();
    std::string joined = (folder / relative).lexically_normal().string();
    while (joined.size() > 1 && joined.ends_with('/'))
        joined.pop_back();
    std::string prefix = base.string();
    if (!prefix.ends_with('/'))
        prefix.push_back('/');
    if (!joined.starts_with(prefix))
        return std::nullopt;
    return fs::path(joined);
}

std::vector<fs::path> candidates(const fs::path& bundle) {
    const fs::path resources = bundle / "Contents" / "Resources";
    const fs::path cli = resources / "codex-cli";
    std::vector<fs::path> out;
    if (auto entry = packageEntrypoint(cli))
        out.push_back(std::move(*entry));
    out.push_back(cli / "bin" / "codex");
    out.push_back(resources / "codex");
    return out;
}

std::optional<fs::path> find(const std::vector<fs::path>& runningBundles,
                             const std::vector<fs::path>& fallbacks) {
    std::vector<fs::path> all;
    for (const auto& bundle : runningBundles) {
        auto more = candidates(bundle);
        all.insert(all.end(), more.begin(), more.end());
    }
    all.insert(all.end(), fallbacks.begin(), fallbacks.end());
    std::set<std::string> tried;
    for (const auto& candidate : all) {
        if (!tried.insert(candidate.lexically_normal().string()).second)
            continue;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace vidav::CodexAppServerExecutable
