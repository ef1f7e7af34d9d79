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
    /// As ProcessInfo::executablePath reports it: a script interpreter's path is followed by its script.
    std::function<std::optional<std::string>(std::int32_t)> executablePath;
    std::function<std::optional<std::vector<std::string>>(std::int32_t)> arguments;

    /// Every pid of at least 1 under /proc, ProcessInfo::executablePath and ProcessInfo::arguments.
    static ProcessTableReader system();

    /// A reader over this one that asks it at most once for the pid list and at most once per pid for the
    /// path and for the arguments, keeping every answer (absent ones too). Its copies share one memo, safe
    /// from any thread, so a scan and the tasks it hands work to see one reading of the table.
    ProcessTableReader readingEachProcessOnce() const;
};

namespace ProcessTable {

/// The reader bound to the calling thread (see BoundReader), else the system reader.
const ProcessTableReader& reader();

/// Binds `reader` to the calling thread for the binding's lifetime: a scan binds its memoising reader so
/// that every look-up it makes sees one reading. Bindings nest; the innermost wins.
class BoundReader {
public:
    explicit BoundReader(ProcessTableReader reader);
    ~BoundReader();
    BoundReader(const BoundReader&) = delete;
    BoundReader& operator=(const BoundReader&) = delete;

private:
    ProcessTableReader reader_;
    const ProcessTableReader* outer_;
};

} // namespace ProcessTable

namespace CodexProcesses {

/// Whether `path` lies inside the Codex desktop app's bundle: a "<name>.app" folder named Codex or ChatGPT.
bool isCodexAppBundleExecutablePath(std::string_view path);

/// Whether an executable hosts Codex: Codex's own executable by its name, the managed app-server daemon's
/// package ("/app-server-daemon/"), or a Codex the desktop app ships (CodexHookProvenance::appOuterBundle).
/// Letter case does not count.
bool isCodexHostExecutablePath(std::string_view path);

/// The running Codex command-line processes among `candidatePids` (every process when empty), in the
/// candidates' order: a standalone Codex release, the native program of npm's package, the Codex app's own
/// executable, or Node running Codex's launcher (npm's bin link or the package's script). The managed
/// app-server daemon is no command-line process: its threads are found through the terminals that drive them.
/// `isOwnAppServerChild` names the application's own Codex app-server children, which never count; by default
/// the CodexAppServerChildren registry.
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
