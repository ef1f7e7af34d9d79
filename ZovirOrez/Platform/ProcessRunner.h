// The one way the program starts a child process: a command-line tool run under a time-out and waited for,
// and the start that a watched child (WatchedChild) builds on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vidav {

/// What to start: the program, its arguments (without the program itself) and its whole environment as
/// "NAME=value" texts. Standard input is the null device unless the start asks for a pipe.
struct ChildCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    /// The folder the child starts in; the caller's own when empty.
    std::string workingDirectory;
    /// The child leads a process group of its own, and every signal a run sends goes to the whole group, so
    /// the helpers it started end with it. Whatever of the group is left when the child ends is killed.
    bool ownProcessGroup = false;
};

/// The process's own environment as "NAME=value" texts, with what `setForChildren` set laid over it and
/// each of `overrides` set over that.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides);

/// What the programs the process starts see of the variable `name`, whatever the process's own environment
/// holds: `value`, or no such variable. For what the process set for itself alone (its platform's choices, a
/// bus address that leads nowhere), which it leaves in its own environment while its libraries' threads may
/// read it; its children get the user's own.
void setForChildren(const std::string& name, std::optional<std::string> value);
/// Children see the process's own value of `name` again.
void inheritByChildren(const std::string& name);

/// The process's own environment as "NAME=value" texts, with `name` set to `value` when a value is given.
std::vector<std::string> environmentWith(const std::string& name, const std::optional<std::string>& value);

/// How a child ended as one number: the exit status, or the signal number when a signal ended it.
int terminationStatus(int waitStatus);

/// Where a child's standard output or error goes: the null device, a pipe, or the caller's own stream.
enum class ChildOutput { nullDevice, pipe, inherited };
/// Where a child's standard input comes from.
enum class ChildInput { nullDevice, pipe };

/// A started child: its pid, a pidfd for it (so a signal never reaches a reused process id) and the ends of
/// the pipes asked for (-1 for the null device): the read ends of the output pipes, the write end of the
/// input pipe. All descriptors are close-on-exec and the caller's to close; the caller also reaps the child.
struct StartedChild {
    pid_t pid = 0;
    int pidfd = -1;
    int standardOutput = -1;
    int standardError = -1;
    int standardInput = -1;
};

/// Starts `command` with standard input on the null device or a pipe, its signals at their defaults (the
/// program ignores or catches SIGPIPE, SIGALRM and the ends it handles itself) and nothing blocked. The error
/// is the errno of the step that failed; a child that started but cannot be given a pidfd is killed and
/// reaped first.
[[nodiscard]] std::expected<StartedChild, int> startChild(const ChildCommand& command,
                                                          ChildOutput standardOutput,
                                                          ChildOutput standardError,
                                                          ChildInput standardInput = ChildInput::nullDevice);

/// Waits for the child `pid` to end and gives its termination status; -1 when it is no child of ours.
int reapChild(pid_t pid);
/// The same with waitpid's own status, which tells an exit from a signal; -1 when it is no child of ours.
int reapChildWaitStatus(pid_t pid);

/// Sends `signal` through a pidfd; nothing when the descriptor is -1.
void signalChild(int pidfd, int signal);

/// The most a run keeps of one output stream. A tool that writes more is ended and its run fails: a flooding
/// tool must not take the application's memory with it.
inline constexpr std::size_t maximumCapturedOutput = std::size_t{16} << 20;

/// The outcome of one captured command: both streams whole and the termination status (-1 when nothing ran).
struct CapturedRun {
    std::string standardOutput;
    std::string standardError;
    int status = -1;
    /// Why the child could not be started; empty when it ran.
    std::string startError;
    /// The child outlived its time-out or was stopped, and was signalled to end.
    bool endedEarly = false;
    /// A stream passed maximumCapturedOutput: the child was signalled to end and what it wrote is cut short.
    bool outputOverflowed = false;
};

/// Runs `command` and waits for it, draining both output pipes while it runs. A child that outlives
/// `timeoutSeconds`, or whose `stop` is requested, gets SIGTERM (SIGKILL a little later) and is reaped. A
/// stopped run returns within about half a second.
CapturedRun runCaptured(const ChildCommand& command, double timeoutSeconds, std::stop_token stop = {});

/// The bounds of one captured run.
struct CaptureLimits {
    double timeoutSeconds = 10;
    /// The most both output streams may hold together; exactly this many bytes pass. A child that writes
    /// more is ended and its run marked outputOverflowed.
    std::size_t outputBytes = maximumCapturedOutput;
    /// Between SIGTERM and SIGKILL when a run is ended early; a stop waits at most 200 ms.
    double terminationGraceSeconds = 1.0;
    /// Holds the child's pid while it runs and 0 otherwise, for a signal handler that ends the program and
    /// must not leave the child behind.
    std::atomic<std::int32_t>* runningChild = nullptr;
};

/// runCaptured under `limits`.
CapturedRun runCaptured(const ChildCommand& command, const CaptureLimits& limits, std::stop_token stop = {});

namespace ProcessRunner {

/// Runs the executable at `path` with `args` and gives its whole standard output when it exits with status 0
/// within `timeoutSeconds`; absent when it cannot be started, exits otherwise or runs too long. `env` is laid
/// over the inherited environment. Standard input and standard error are the null device; standard output is
/// drained while the tool runs, so a chatty tool never blocks on a full pipe. A tool that outlives the
/// time-out gets SIGTERM, and SIGKILL one second later. The calling thread waits for all of it. A tool that
/// writes more than maximumCapturedOutput is ended the same way and gives nothing.
[[nodiscard]] std::optional<std::string> run(const std::string& path, const std::vector<std::string>& args,
                                             const std::optional<std::map<std::string, std::string>>& env,
                                             double timeoutSeconds);

/// Starts `path` (looked up on PATH when it holds no "/") with `args` and the process's environment, every
/// stream on the null device, as a job of a shell that ends at once: the program is nobody's child here, runs
/// on after the caller and is reaped by the system. False when the shell could not be started.
bool startDetached(const std::string& path, const std::vector<std::string>& args);

/// The device path of the process's controlling terminal as /bin/ps reports it ("/dev/pts/3"); absent for a
/// pid below 1 (nothing is run), a process without a terminal, and a failed or late /bin/ps.
[[nodiscard]] std::optional<std::string> ttyForPid(std::int32_t pid);

/// The answer of `ps -o tty=`: trimmed; empty, "?" and "??" (no terminal) and text that is not UTF-8 give
/// nothing; a device name gains "/dev/" unless it already begins with it.
[[nodiscard]] std::optional<std::string> ttyFromPsOutput(std::string_view output);

} // namespace ProcessRunner

} // namespace vidav
