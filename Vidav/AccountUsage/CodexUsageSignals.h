// The Codex homes the usage meters read and what each says: the default ~/.codex, the application's own
// CODEX_HOME and those of running Codex processes (remembered for a while after the process is gone), each
// home's rollout files, and one signals entry per home from the tails of its newest rollouts. Runs on the
// usage task's background queue, never on the main thread.
#pragma once

#include "ZovirOrez/AccountUsage/CodexUsageReader.h"
#include "ZovirOrez/AccountUsage/UsageDirSignals.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// The Codex homes seen in running Codex processes, each with when it was last seen. Shared by every usage
/// refresh; safe from any thread.
class CodexHomesMemo {
public:
    /// The application's one memo, kept for the life of the process.
    static CodexHomesMemo& shared();

    /// Marks each home as seen at `at` (a later note moves its date).
    void note(const std::vector<std::string>& homes, TimePoint at);
    /// Forgets the homes last seen more than `within` before `at` (those dated after it stay) and gives the
    /// others in ascending order.
    std::vector<std::string> homes(TimePoint at, Duration within);

private:
    std::mutex lock_;
    std::map<std::string, TimePoint> seen_;
};

namespace CodexUsageSignals {

/// How long a home seen in a Codex process is still read after the process is gone.
inline constexpr Duration liveHomeMemory = std::chrono::seconds{1800};
/// The most rollouts of one home handed to the reader: its most recently modified ones.
inline constexpr std::size_t rolloutsPerHome = 32;

/// Where the homes come from; the defaults read this system.
struct Sources {
    /// The running Codex command-line processes.
    std::function<std::vector<std::int32_t>()> codexPids;
    /// A process's CODEX_HOME, and nothing else of its environment; absent when it has none or cannot be
    /// read.
    std::function<std::optional<std::string>(std::int32_t)> codexHomeOf;
    /// The application's own environment.
    std::function<EnvironmentVariables()> ownEnvironment;
    /// The user's home folder.
    std::string homeDir;
    CodexHomesMemo* memo = nullptr;
    /// A home's rollouts, and a file's tail.
    std::function<std::vector<CodexUsageReader::Rollout>(const std::string& home)> listRollouts;
    CodexUsageReader::ReadTail readTail;

    /// The process table, /proc/<pid>/environ, this process's environment and home, the shared memo, the
    /// file system.
    static Sources system();
};

/// The homes to read, in order: "<homeDir>/.codex" (NFC) always, then `environment`'s CODEX_HOME, then each
/// of `liveHomes`, each normalised as a configuration folder is ("~/" expanded, trailing "/" dropped; a
/// blank, relative or root path dropped) and listed once.
std::vector<std::string> codexHomes(const EnvironmentVariables& environment, const std::string& homeDir,
                                    const std::vector<std::string>& liveHomes);

/// The home's rollout files at any depth under its "sessions" folder: regular files (no links) named
/// "rollout-….jsonl", in the walk's order; empty when the folder cannot be walked.
std::vector<CodexUsageReader::Rollout> codexRollouts(const std::string& home);

/// The last `bytes` of a regular file, opened without blocking; a window that starts inside the file loses
/// its first, partial line. Absent when the file cannot be opened or is no regular file.
std::optional<std::string> readTailData(const std::string& path, std::uint64_t bytes);

/// One signals entry per home of codexHomes(), from the tails of its rolloutsPerHome newest rollouts.
std::vector<UsageDirSignals> codexSignals(TimePoint now, const Sources& sources = Sources::system());

} // namespace CodexUsageSignals

} // namespace vidav
