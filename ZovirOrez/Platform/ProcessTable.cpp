#include "ZovirOrez/Platform/ProcessTable.h"

#include "ZovirOrez/Agents/CLIProcessResolver.h"
#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <span>

namespace vidav {

ProcessTableReader ProcessTableReader::system() {
    return {
        [] {
            std::vector<std::int32_t> pids;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
                const std::string name = entry.path().filename().string();
                std::int32_t pid = 0;
                const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
                if (failure == std::errc() && end == name.data() + name.size() && pid > 0)
                    pids.push_back(pid);
            }
            std::sort(pids.begin(), pids.end());
            return pids;
        },
        [](std::int32_t pid) { return ProcessInfo::executablePath(pid); },
        [](std::int32_t pid) { return ProcessInfo::arguments(pid); },
    };
}

namespace {

/// The answers a memoising reader has kept; shared by its copies.
struct ProcessTableMemo {
    std::mutex lock;
    std::optional<std::vector<std::int32_t>> pids;
    std::map<std::int32_t, std::optional<std::string>> paths;
    std::map<std::int32_t, std::optional<std::vector<std::string>>> arguments;
};

/// The answer kept for `pid`, asking `read` (outside the lock) only the first time.
template <typename Value, typename Read>
Value rememberedAnswer(ProcessTableMemo& memo, std::map<std::int32_t, Value>& answers, std::int32_t pid,
                       const Read& read) {
    {
        const std::lock_guard guard(memo.lock);
        if (const auto found = answers.find(pid); found != answers.end())
            return found->second;
    }
    Value answer = read(pid);
    const std::lock_guard guard(memo.lock);
    // Two threads may have read at once: the first answer kept is the one every later caller sees.
    return answers.try_emplace(pid, std::move(answer)).first->second;
}

thread_local const ProcessTableReader* boundProcessTableReader = nullptr;

} // namespace

ProcessTableReader ProcessTableReader::readingEachProcessOnce() const {
    auto memo = std::make_shared<ProcessTableMemo>();
    const ProcessTableReader inner = *this;
    return {
        [memo, inner] {
            {
                const std::lock_guard guard(memo->lock);
                if (memo->pids)
                    return *memo->pids;
            }
            std::vector<std::int32_t> pids = inner.allPids();
            const std::lock_guard guard(memo->lock);
            if (!memo->pids)
                memo->pids = std::move(pids);
            return *memo->pids;
        },
        [memo, inner](std::int32_t pid) {
            return rememberedAnswer(*memo, memo->paths, pid, inner.executablePath);
        },
        [memo, inner](std::int32_t pid) {
            return rememberedAnswer(*memo, memo->arguments, pid, inner.arguments);
        },
    };
}

namespace ProcessTable {

const ProcessTableReader& reader() {
    static const ProcessTableReader systemReader = ProcessTableReader::system();
    return boundProcessTableReader != nullptr ? *boundProcessTableReader : systemReader;
}

BoundReader::BoundReader(ProcessTableReader reader)
    : reader_(std::move(reader)), outer_(boundProcessTableReader) {
    boundProcessTableReader = &reader_;
}

BoundReader::~BoundReader() {
    boundProcessTableReader = outer_;
}

} // namespace ProcessTable

namespace CodexProcesses {

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

/// The reader gives a script interpreter's path followed by " <script>": Node is the program either way.
bool runsUnderNode(std::string_view lowercasedPath) {
    if (lowercasedPath.ends_with("/node"))
        return true;
    const auto slash = lowercasedPath.find("/node ");
    return slash != std::string_view::npos &&
           ProcessInfo::isScriptInterpreter(lowercasedPath.substr(0, slash + 5));
}

/// The standalone installer's copy: "~/.codex/packages/standalone/releases/<version>/bin/codex". The managed
/// app-server daemon's package ("packages/app-server-daemon/releases/…") is left out: it serves the threads
/// of the terminal processes that started it, and its folder is that of whichever terminal came first.
bool isStandaloneRelease(std::string_view lowercasedPath) {
    return lowercasedPath.ends_with("/bin/codex") &&
           lowercasedPath.find("/.codex/packages/standalone/releases/") != std::string_view::npos;
}

/// The native program npm's package starts:
/// "<prefix>/lib/node_modules/@openai/codex/node_modules/@openai/codex-linux-x64/vendor/<triple>/bin/codex"
/// (pnpm and yarn nest the same "@openai/codex-<platform>" package deeper; older packages kept the vendor
/// folder in "@openai/codex" itself).
bool isNpmNativeBinary(std::string_view lowercasedPath) {
    if (!lowercasedPath.ends_with("/codex"))
        return false;
    const auto package = lowercasedPath.rfind("/node_modules/@openai/codex");
    return package != std::string_view::npos &&
           lowercasedPath.find("/vendor/", package) != std::string_view::npos;
}

/// Node running Codex's launcher script: the bin link npm installs ("node <prefix>/bin/codex", which need not
/// name the package), the package's own "bin/codex.js", or an argument naming the package.
bool runsCodexScript(const std::vector<std::string>& arguments) {
    // The script is Node's first argument that is no option; later ones are the script's own.
    const auto script = std::find_if(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                                     [](const std::string& argument) { return !argument.starts_with("-"); });
    if (script != arguments.end() && CodexArgv::programIndex(std::span(&*script, 1)))
        return true;
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.find("@openai/codex") != std::string::npos ||
               argument.find("openai-codex") != std::string::npos;
    });
}

} // namespace

bool isCodexAppBundleExecutablePath(std::string_view path) {
    // The outermost "<name>.app" folder on the path is the app's bundle.
    const std::filesystem::path standardized = std::filesystem::path(path).lexically_normal();
    for (const auto& piece : standardized) {
        const std::string name = piece.string();
        if (name.size() > 4 && lowercased(name).ends_with(".app")) {
            const std::string stem = lowercased(name.substr(0, name.size() - 4));
            return stem == "codex" || stem == "chatgpt";
        }
    }
    return false;
}

bool isCodexHostExecutablePath(std::string_view path) {
    const std::string lower = lowercased(path);
    return CLIProcessResolver::sourceMatchesExecutablePath(lower, "codex") ||
           lower.find("/app-server-daemon/") != std::string::npos ||
           CodexHookProvenance::appOuterBundle(path).has_value();
}

std::vector<std::int32_t> findCodexPids(const ProcessTableReader& table,
                                        const std::vector<std::int32_t>& candidatePids,
                                        const std::function<bool(std::int32_t)>& isOwnAppServerChild) {
    const std::vector<std::int32_t> candidates = candidatePids.empty() ? table.allPids() : candidatePids;
    const auto isOwnChild = isOwnAppServerChild ? isOwnAppServerChild : CodexAppServerChildren::contains;
    std::vector<std::int32_t> found;
    for (const std::int32_t pid : candidates) {
        if (isOwnChild(pid))
            continue;
        const auto executable = table.executablePath(pid);
        if (!executable)
            continue;
        const std::string path = lowercased(std::filesystem::path(*executable).lexically_normal().string());
        bool isCodex = isStandaloneRelease(path) || isNpmNativeBinary(path) ||
                       isCodexAppBundleExecutablePath(*executable);
        if (!isCodex && runsUnderNode(path)) {
            const auto arguments = table.arguments(pid);
            isCodex = arguments && runsCodexScript(*arguments);
        }
        if (isCodex)
            found.push_back(pid);
    }
    return found;
}

} // namespace CodexProcesses

InheritedEnvironmentWalkMemo& InheritedEnvironmentWalkMemo::shared() {
    static InheritedEnvironmentWalkMemo memo;
    return memo;
}

std::string InheritedEnvironmentWalkMemo::key(std::int32_t pid, std::optional<double> startTime) {
    std::string result = std::to_string(pid) + "@";
    if (!startTime)
        return result + "?";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *startTime, std::chars_format::fixed).ptr;
    std::string number(buffer, end);
    // A whole number still reads as a double: "1700000000.0".
    if (number.find_first_of(".eEn") == std::string::npos)
        number += ".0";
    return result + number;
}

void InheritedEnvironmentWalkMemo::insert(const std::string& key) {
    const std::lock_guard guard(lock_);
    if (misses_.size() >= capacity)
        misses_.clear();
    misses_.insert(key);
}

bool InheritedEnvironmentWalkMemo::contains(const std::string& key) const {
    const std::lock_guard guard(lock_);
    return misses_.contains(key);
}

std::size_t InheritedEnvironmentWalkMemo::size() const {
    const std::lock_guard guard(lock_);
    return misses_.size();
}

} // namespace vidav
