// The process facts the Codex process search reads, behind one injectable reader.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Reads the system's processes. The default reads /proc; tests give a table of their own.
struct ProcessTableReader {
    std::function<std::vector<std::int32_t>()> allPids;
    /// The path of the process's executable file itself (no interpreter's script appended).
    std::function<std::optional<std::string>(std::int32_t)> executablePath;
    std::function<std::optional<std::vector<std::string>>(std::int32_t)> arguments;

    static ProcessTableReader system();
};

namespace CodexProcesses {

/// Whether `path` lies inside the Codex desktop app's bundle: a "<name>.app" folder named Codex or ChatGPT.
bool isCodexAppBundleExecutablePath(std::string_view path);

/// Whether an executable hosts Codex: Codex's own executable by its name, the managed app-server daemon's
/// package ("/app-server-daemon/"), or a Codex the desktop app ships (CodexHookProvenance::appOuterBundle).
/// Letter case does not count.
bool isCodexHostExecutablePath(std::string_view path);

/// The running Codex command-line processes among `candidatePids` (every process when empty), in the
/// candidates' order: a standalone Codex release, the Codex app's own executable, or Node running the Codex
/// package. `isOwnAppServerChild` names the application's own Codex app-server children, which never count.
std::vector<std::int32_t> findCodexPids(const ProcessTableReader& table,
                                        const std::vector<std::int32_t>& candidatePids,
                                        const std::function<bool(std::int32_t)>& isOwnAppServerChild = {});

} // namespace CodexProcesses

/// Processes whose ancestor walk found no inherited environment, so that the walk is not repeated. Shared by
/// the whole process and safe from any thread. It forgets everything at once when it is full.
class InheritedEnvironmentWalkMemo {
public:
    static constexpr std::size_t capacity = 512;
    static InheritedEnvironmentWalkMemo& shared();

    /// "<pid>@<start time in seconds since 1970>", or "<pid>@?" when the start time is unknown.
    static std::string key(std::int32_t pid, std::optional<double> startTime);

    void insert(const std::string& key);
    bool contains(const std::string& key) const;
    std::size_t size() const;

private:
    mutable std::mutex lock_;
    std::set<std::string> misses_;
};

} // namespace vidav
