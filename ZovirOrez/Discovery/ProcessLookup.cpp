#include "ZovirOrez/Discovery/ProcessLookup.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::ProcessLookup {
namespace {

struct SourcePatterns {
    std::string_view source;
    std::vector<std::string_view> paths;
    std::vector<std::string_view> arguments;
};

/// Where each agent's processes run from, as executable-path and argument substrings (lower case).
const std::vector<SourcePatterns>& sourcePatterns() {
    static const std::vector<SourcePatterns> table{
        {"gemini", {}, {"/gemini-cli/bundle/gemini.js", "/opt/homebrew/bin/gemini"}},
        {"cursor",
         {"/cursor.app/contents/macos/cursor", "/cursor.app/contents/frameworks/cursor helper",
          "/.local/share/cursor-agent/versions/"},
         {"/cursor-agent/index.js"}},
        {"cursor-cli", {"/.local/share/cursor-agent/versions/"}, {"/cursor-agent/index.js"}},
        {"trae",
         {"/trae.app/contents/macos/trae", "/trae.app/contents/frameworks/trae helper", "/.trae/"},
         {"/opt/homebrew/bin/trae", "/.trae/"}},
        {"traecn",
         {"/traecn.app/contents/macos/trae", "/trae-cn.app/contents/macos/trae", "/.traecn/", "/.trae-cn/"},
         {"/opt/homebrew/bin/traecn", "/opt/homebrew/bin/trae-cn", "/.traecn/", "/.trae-cn/"}},
        {"traecli",
         {"/opt/homebrew/bin/coco", "/opt/homebrew/bin/traecli", "/usr/local/bin/coco",
          "/usr/local/bin/traecli", "/.local/bin/coco", "/.local/bin/traecli"},
         {"/opt/homebrew/bin/coco", "/opt/homebrew/bin/traecli", "/usr/local/bin/coco",
          "/usr/local/bin/traecli", "/.local/bin/coco", "/.local/bin/traecli"}},
        {"copilot", {}, {"/@github/copilot/npm-loader.js", "/opt/homebrew/bin/copilot"}},
        {"qoder",
         {"/qoder.app/contents/macos/electron", "/qoder.app/contents/frameworks/qoder helper",
          "/.qoder/bin/qodercli/"},
         {}},
        {"qoder-cli",
         {"/.qoder/bin/qodercli/", "/@qoder-ai/qodercli"},
         {"/opt/homebrew/bin/qodercli", "/usr/local/bin/qodercli", "/.local/bin/qodercli"}},
        {"qoderwork", {"/qoderwork.app/contents/"}, {}},
        {"droid",
         {"/factory.app/contents/macos/electron", "/factory.app/contents/frameworks/factory helper",
          "/.local/bin/droid"},
         {}},
        {"codebuddy",
         {"/codebuddy.app/contents/macos/electron", "/codebuddy.app/contents/frameworks/codebuddy helper"},
         {"/@tencent-ai/codebuddy-code/bin/codebuddy", "/opt/homebrew/bin/codebuddy"}},
        {"codybuddycn",
         {"/codebuddycn.app/contents/macos/electron",
          "/codebuddycn.app/contents/frameworks/codebuddycn helper", "/.codybuddycn/", "/.codebuddycn/"},
         {"/.codybuddycn/", "/.codebuddycn/", "/opt/homebrew/bin/codybuddycn",
          "/opt/homebrew/bin/codebuddycn"}},
        {"stepfun",
         {"/stepfun.app/contents/macos/stepfun", "/.stepfun/"},
         {"/opt/homebrew/bin/stepfun", "/.stepfun/"}},
        {"opencode",
         {"/opencode.app/contents/macos/opencode", "/opencode.app/contents/macos/opencode-cli",
          "/.opencode/bin/opencode"},
         {}},
        {"antigravity",
         {"/.antigravity/antigravity/bin/antigravity", "/antigravity.app/contents/macos/antigravity"},
         {"/.antigravity/antigravity/bin/antigravity"}},
        {"google-antigravity",
         {"/antigravity.app/contents/macos/", "/bin/agy"},
         {"/google-antigravity/", "/antigravity-cli/", "/bin/agy"}},
        {"workbuddy",
         {"/workbuddy.app/contents/macos/workbuddy", "/.workbuddy/"},
         {"/opt/homebrew/bin/workbuddy", "/.workbuddy/"}},
        {"hermes",
         {"/.local/bin/hermes", "/hermes.app/contents/macos/hermes", "/.hermes/hermes-agent/"},
         {"/.local/bin/hermes", "/.hermes/"}},
        {"qwen", {"/.local/bin/qwen", "/.bun/bin/qwen"}, {"/@qwen-code/qwen-code/", "/.qwen/"}},
        {"kimi",
         {"/.kimi-code/bin/kimi", "/.local/bin/kimi", "/.local/share/uv/tools/kimi-cli/"},
         {"/kimi-cli/", "kimi_cli", "/.kimi-code/"}},
        {"pi",
         {"/pi-coding-agent/", "/.local/bin/pi", "/.local/bin/omp", "/bin/pi", "/bin/omp"},
         {"pi-coding-agent", "/.local/bin/omp"}},
        {"zcode", {"/zcode.app/contents/"}, {}},
    };
    return table;
}

/// Each agent's desktop app, as fragments of its executable path (lower case).
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& nativeAppFragments() {
    static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> table{
        {"cursor", {"/cursor.app/contents/"}},
        {"trae", {"/trae.app/contents/"}},
        {"traecn", {"/trae.app/contents/", "/traecn.app/contents/"}},
        {"qoder", {"/qoder.app/contents/"}},
        {"qoderwork", {"/qoderwork.app/contents/"}},
        {"droid", {"/factory.app/contents/"}},
        {"codebuddy", {"/codebuddy.app/contents/"}},
        {"codybuddycn", {"/codebuddycn.app/contents/", "/codebuddy.app/contents/"}},
        {"stepfun", {"/stepfun.app/contents/"}},
        {"codex", {"/codex.app/contents/"}},
        {"opencode", {"/opencode.app/contents/"}},
        {"antigravity", {"/antigravity.app/contents/"}},
        {"google-antigravity", {"/antigravity.app/contents/"}},
        {"workbuddy", {"/workbuddy.app/contents/"}},
        {"hermes", {"/hermes.app/contents/"}},
        {"claude", {"/claude.app/contents/"}},
        {"zcode", {"/zcode.app/contents/"}},
    };
    return table;
}

bool holdsAnyOf(std::string_view text, const std::vector<std::string>& pieces) {
    return std::ranges::any_of(
        pieces, [&](const std::string& piece) { return text.find(piece) != std::string_view::npos; });
}

std::vector<std::string> lowercasedAll(const std::vector<std::string_view>& texts) {
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const std::string_view text : texts)
        result.push_back(lowercased(text));
    return result;
}

} // namespace

Pids findPidsMatching(const std::vector<std::string_view>& pathSubstrings,
                      const std::vector<std::string_view>& argumentSubstrings,
                      const std::optional<Pids>& candidatePids) {
    const std::vector<std::string> paths = lowercasedAll(pathSubstrings);
    const std::vector<std::string> arguments = lowercasedAll(argumentSubstrings);
    if (paths.empty() && arguments.empty())
        return {};
    const ProcessTableReader& table = ProcessTable::reader();
    const Pids candidates = candidatePids ? *candidatePids : table.allPids();
    Pids found;
    for (const std::int32_t pid : candidates) {
        const auto executable = table.executablePath(pid);
        if (!executable)
            continue;
        if (holdsAnyOf(lowercased(*executable), paths)) {
            found.push_back(pid);
            continue;
        }
        if (arguments.empty())
            continue;
        const auto argv = table.arguments(pid);
        if (argv && std::ranges::any_of(*argv, [&](const std::string& argument) {
                return holdsAnyOf(lowercased(argument), arguments);
            }))
            found.push_back(pid);
    }
    return found;
}

Pids findClaudePids(const std::optional<Pids>& candidatePids) {
    const ProcessTableReader& table = ProcessTable::reader();
    const Pids candidates = candidatePids ? *candidatePids : table.allPids();
    Pids found;
    for (const std::int32_t pid : candidates)
        if (const auto executable = table.executablePath(pid);
            executable && CLIProcessResolver::isClaudeCodeBuild(*executable))
            found.push_back(pid);
    return found;
}

Pids findPids(std::string_view source, const std::optional<Pids>& candidatePids) {
    if (source == "claude")
        return findClaudePids(candidatePids);
    if (source == "codex") {
        const ProcessTableReader& table = ProcessTable::reader();
        const Pids candidates = candidatePids ? *candidatePids : table.allPids();
        if (candidates.empty())
            return {};
        return CodexProcesses::findCodexPids(table, candidates);
    }
    for (const SourcePatterns& patterns : sourcePatterns())
        if (patterns.source == source)
            return findPidsMatching(patterns.paths, patterns.arguments, candidatePids);
    return {};
}

std::optional<std::string> getCwd(std::int32_t pid) {
    if (pid < 1)
        return std::nullopt;
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    std::array<char, PATH_MAX> buffer;
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return std::nullopt;
    std::string folder(buffer.data(), static_cast<std::size_t>(length));
    // The kernel marks a removed folder " (deleted)"; a folder that merely has that name still has links.
    struct stat status {};
    if (folder.ends_with(" (deleted)") && (::stat(link.c_str(), &status) != 0 || status.st_nlink == 0))
        return std::nullopt;
    return folder;
}

std::optional<std::int32_t> findPidForCwd(std::string_view cwd, std::optional<std::string_view> source) {
    const auto normalized = AgentSources::normalizedSupportedSource(source);
    if (!normalized)
        return std::nullopt;
    for (const std::int32_t pid : findPids(*normalized))
        if (getCwd(pid) == cwd)
            return pid;
    return std::nullopt;
}

std::set<std::int32_t> unambiguousDiscoveryPids(const std::map<std::int32_t, std::string>& folders) {
    std::map<std::string_view, int> sharing;
    for (const auto& [pid, folder] : folders)
        ++sharing[folder];
    std::set<std::int32_t> result;
    for (const auto& [pid, folder] : folders)
        if (sharing[folder] == 1)
            result.insert(pid);
    return result;
}

std::optional<std::int32_t> parentPid(std::int32_t pid) {
    return ProcessInfo::parentPid(pid);
}

Pids childPids(std::int32_t pid) {
    return ProcessInfo::childPids(pid);
}

bool isNativeAppProcess(std::int32_t pid, std::string_view source) {
    const auto& table = nativeAppFragments();
    const auto entry = std::ranges::find(table, source, [](const auto& row) { return row.first; });
    if (entry == table.end())
        return false;
    const auto executable = ProcessTable::reader().executablePath(pid);
    if (!executable)
        return false;
    const std::string path = lowercased(*executable);
    return std::ranges::any_of(
        entry->second, [&](std::string_view fragment) { return path.find(fragment) != std::string::npos; });
}

} // namespace vidav::ProcessLookup
