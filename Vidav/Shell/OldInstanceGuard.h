// Ends running instances of the previous application, so that one process alone writes the shared sessions
// file from now on.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::OldInstanceGuard {

/// The previous application's name: its processes are the instances to end.
inline constexpr std::string_view previousApplicationName = "quillmere";

/// The worst result over all instances, in rising order.
enum class Outcome {
    nothingRunning,  ///< no instance was running
    quit,            ///< every instance was gone already or quit after the request
    forceTerminated, ///< at least one had to be killed, and all are gone
    survived,        ///< at least one still ran after being killed
};

/// One running instance: its process id and, to tell a reused id, its start time in clock ticks.
struct Instance {
    std::int32_t pid = 0;
    std::uint64_t startTicks = 0;
};

/// What the guard asks of the system; tests hand in fake instances and a test clock.
class ProcessLayer {
public:
    virtual ~ProcessLayer() = default;
    /// The running instances of the application named `name`, never this process.
    virtual std::vector<Instance> runningInstances(const std::string& name) = 0;
    /// Whether the instance is known to have ended (gone, a zombie, or its id reused).
    virtual bool isTerminated(const Instance& instance) = 0;
    /// 0 when signal 0 reaches the process, else the errno of the failure.
    virtual int probe(const Instance& instance) = 0;
    /// Asks the instance to quit (SIGTERM).
    virtual void terminate(const Instance& instance) = 0;
    /// Ends it (SIGKILL).
    virtual void forceTerminate(const Instance& instance) = 0;
    /// Monotonic time since boot.
    virtual Duration uptime() = 0;
    /// Blocks the calling thread.
    virtual void sleep(Duration duration) = 0;
};

/// The layer over /proc and signals: an instance is a process of this user's (its real user is ours) whose
/// command name ("comm") is exactly `name`.
ProcessLayer& systemProcesses();

inline constexpr Duration pollInterval = std::chrono::milliseconds(50);
inline constexpr Duration quitWait = std::chrono::milliseconds(3000);
inline constexpr int quitPolls = 60;
inline constexpr Duration forceWait = std::chrono::milliseconds(1500);
inline constexpr int forcePolls = 30;

/// Asks every running instance of `name` to quit, kills one that still runs 3.0 s later and waits 1.5 s
/// more for it; blocks the calling thread meanwhile. Logs under "OldInstanceGuard".
Outcome endOldInstances(const std::string& name, ProcessLayer& processes = systemProcesses());

} // namespace vidav::OldInstanceGuard
