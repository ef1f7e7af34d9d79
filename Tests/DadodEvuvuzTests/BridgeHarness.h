// Runs the real vidav-bridge against a scripted hook-socket server, as an agent's hook would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vidav::testing {

/// A Unix-socket listener in the test process that plays the application's hook server: it reads each
/// connection to its end, records the request, and answers (or not) as scripted.
class ScriptedSocketServer {
public:
    struct Script {
        std::string reply = "{}";
        /// How long to wait after the request's end before replying.
        std::chrono::milliseconds replyDelay{0};
        /// Hold every connection open without replying until the server stops.
        bool silent = false;
        /// Close every connection as soon as it is accepted, reading nothing.
        bool hangUp = false;
    };

    struct Request {
        std::string bytes;
        /// The request ended with the client's half-close: end of input while the connection stayed open
        /// for the reply.
        bool halfClosed = false;
        /// When the connection was accepted.
        std::chrono::steady_clock::time_point connectedAt;
    };

    ScriptedSocketServer(std::filesystem::path path, Script script);
    ~ScriptedSocketServer();
    ScriptedSocketServer(const ScriptedSocketServer&) = delete;
    ScriptedSocketServer& operator=(const ScriptedSocketServer&) = delete;

    /// The requests read to their end so far.
    std::vector<Request> requests() const;
    /// Waits up to `timeout` for at least `count` requests.
    std::vector<Request> waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    /// How many bytes the connection being read has brought so far (none between connections).
    std::size_t bytesOfOpenRequest() const;

private:
    void serve();
    void handle(int connection);
    bool stopping() const;

    std::filesystem::path path_;
    Script script_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
    std::size_t openRequestBytes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

/// How one run of the bridge ended.
struct BridgeResult {
    int pid = 0;
    std::chrono::steady_clock::time_point startedAt;
    /// When the harness closed the bridge's standard input (unset while it was kept open): the bridge cannot
    /// have finished reading its payload before then.
    std::optional<std::chrono::steady_clock::time_point> inputClosedAt;
    int exitStatus = -1;   ///< the exit status, or -1 when the process did not exit normally
    bool timedOut = false; ///< the harness gave up waiting and killed it
    std::string standardOutput;
    std::string standardError;
    std::chrono::steady_clock::duration elapsed{};
    /// The bridge reached the system call of `BridgeLaunch::holdAtPath` and was held there.
    bool held = false;

    std::chrono::steady_clock::time_point endedAt() const { return startedAt + elapsed; }
};

struct BridgeLaunch {
    /// The program to start: the bridge unless given (a fake agent that runs the bridge, for one).
    std::string program;
    std::vector<std::string> arguments;
    /// Written to the bridge's standard input, which is then closed, unless `keepInputOpen`.
    std::string input;
    /// Written after `input` once `restWhen` says so (asked while the harness waits on the bridge), as a
    /// writer that pauses while the bridge takes what it has: then the input is closed.
    std::string restOfInput;
    std::function<bool()> restWhen;
    bool keepInputOpen = false;
    /// Set on top of a clean environment (the test process's, without any terminal, multiplexer or
    /// bridge variables).
    std::map<std::string, std::string> environment;
    /// Removed from the environment after the overrides (to test an unset variable).
    std::vector<std::string> unset;
    std::chrono::milliseconds giveUpAfter{15'000};
    /// The slave side of a pseudo-terminal to make the process's controlling terminal (in a new session).
    std::optional<int> controllingTerminal;
    /// Start the bridge with SIGALRM blocked, or ignored, as a parent may hand it on through exec.
    bool alarmBlocked = false;
    bool alarmIgnored = false;
    /// Hold the bridge stopped (traced) at its first system call on a path starting with this text, as a
    /// stage that is slow for reasons outside the bridge would: until its own time limit has run out (SIGALRM
    /// pending) or `holdAtMost` has passed.
    std::optional<std::string> holdAtPath;
    std::chrono::milliseconds holdAtMost{10'000};
};

/// The environment a bridge run starts from: this process's, without the variables the bridge reads for
/// terminal facts, so that the machine running the tests does not leak into the request.
std::map<std::string, std::string> cleanBridgeEnvironment();

/// The environment of `launch` as "NAME=value" entries.
std::vector<std::string> environmentEntries(const BridgeLaunch& launch);

/// Starts the bridge with `launch` and waits for it to end.
BridgeResult runBridge(const BridgeLaunch& launch);

/// The path of the built bridge.
std::string bridgePath();

} // namespace vidav::testing
