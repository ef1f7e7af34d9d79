// The Codex app-server as a child process: JSON-RPC over its standard input and output, one compact JSON
// object per line.
#pragma once

#include "Vidav/CodexTrust/CodexTrustRPC.h"
#include "ZovirOrez/Codex/CodexJSONRPCMessage.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {

/// Starts the child, keeps each request's completion until its answer, its time-out, the child's end or
/// `stop`, and hands every other message to `onMessage`. Reading, framing and answer matching run on the I/O
/// thread (one strand per client); writes are queued there too, so no call ever blocks its caller.
/// Completions, `onMessage`, `onExit` and time-outs run on the main queue. Safe to call from any thread; the
/// application calls from the main thread only.
class CodexAppServerClient final : public CodexTrustRPC,
                                   public std::enable_shared_from_this<CodexAppServerClient> {
public:
    /// The arguments that run Codex as an app-server over standard input and output.
    static const std::vector<std::string>& appServerArguments();
    /// A line longer than this never ends as far as we care: the client ends the child.
    static constexpr std::size_t maxLineBytes = std::size_t{64} * 1024 * 1024;
    /// How long a stopped child has between SIGTERM and SIGKILL.
    static constexpr std::chrono::milliseconds killDelay{2000};

    /// `environment` is the child's whole environment as "NAME=value" texts.
    [[nodiscard]] static std::shared_ptr<CodexAppServerClient>
    make(std::string executable, std::vector<std::string> arguments, asio::io_context& io,
         MainQueue& callbackQueue, std::vector<std::string> environment);
    ~CodexAppServerClient() override;
    CodexAppServerClient(const CodexAppServerClient&) = delete;
    CodexAppServerClient& operator=(const CodexAppServerClient&) = delete;

    /// The child's requests and notifications, error answers without an id, and answers nobody waits for.
    /// Set before `start`.
    std::function<void(CodexJSONRPCMessage)> onMessage;
    /// The child ended on its own (never after `stop`): its termination status. Set before `start`.
    std::function<void(int)> onExit;

    bool isRunning() const;
    /// The running child's pid; 0 when none runs.
    int pid() const;
    /// Starts the child; nothing when one runs. Fails with `executableMissing` or `processLaunchFailed`.
    [[nodiscard]] std::expected<void, CodexAppServerError> start();
    /// Closes the child's input, sends SIGTERM (SIGKILL two seconds later) and fails every waiting request
    /// with `notConnected`; `onExit` is not called. The child is always reaped.
    void stop();

    /// Sends a request and keeps `completion` until its end (answer, time-out after `timeoutSeconds` when
    /// above 0, failed write, the child's end or `stop`); the completion always runs later, on the main
    /// queue. The id, or absent when no child runs (the completion then reports `notConnected`). A write that
    /// fails after the return reports `writeFailed` through the completion.
    std::optional<CodexRequestID> sendRequest(std::string_view method, std::optional<AnyCodableLike> params,
                                              double timeoutSeconds, Completion completion) override;
    /// Sends a request whose answer goes to `onMessage`. Fails only with `notConnected`; a failed write is
    /// dropped.
    [[nodiscard]] std::expected<CodexRequestID, CodexAppServerError>
    sendRequest(std::string_view method, std::optional<AnyCodableLike> params);
    /// Sends a notification; fails like the untracked `sendRequest`.
    [[nodiscard]] std::expected<void, CodexAppServerError>
    sendNotification(std::string_view method, std::optional<AnyCodableLike> params);
    /// Answers the child's request `id` (in the form it came) with `result`, an empty object when absent.
    [[nodiscard]] std::expected<void, CodexAppServerError> sendResponse(const CodexRequestID& id,
                                                                        std::optional<AnyCodableLike> result);
    /// Sends "initialize" with {"clientInfo": {"name", "version"}, "capabilities": null}; once it succeeds
    /// (and the client still lives) the notification "initialized"; then `completion` with the answer.
    std::optional<CodexRequestID> initializeHandshake(const std::string& clientName,
                                                      const std::string& clientVersion, double timeoutSeconds,
                                                      Completion completion);

    struct State;

private:
    CodexAppServerClient() = default;
    // On the client's strand.
    void ingest(std::uint64_t generation, std::string chunk);
    bool matchAnswer(const CodexJSONRPCMessage& message);
    void deliver(CodexJSONRPCMessage message);
    void childExited(std::uint64_t generation, int status);
    void reportExit(std::uint64_t generation);
    [[nodiscard]] std::expected<void, CodexAppServerError> sendLine(std::string line);

    std::shared_ptr<State> state_;
};

} // namespace vidav
