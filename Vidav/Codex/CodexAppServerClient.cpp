#include "Vidav/Codex/CodexAppServerClient.h"

#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Platform/WatchedChild.h"

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <atomic>

#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace vidav {
namespace {

using ClientError = CodexAppServerError;
using ClientErrorKind = CodexAppServerError::Kind;

/// How long the exit waits for the end of standard output, so the last lines the child wrote are read first.
constexpr std::chrono::milliseconds clientOutputGrace{500};

struct PendingClientRequest {
    CodexTrustRPC::Completion completion;
    CancelHandle timeout;
};

} // namespace

struct CodexAppServerClient::State {
    State(std::string executable, std::vector<std::string> arguments, asio::io_context& io,
          MainQueue& callbackQueue, std::vector<std::string> environment)
        : executable(std::move(executable)), arguments(std::move(arguments)),
          environment(std::move(environment)), io(io), strand(asio::make_strand(io)),
          callbackQueue(callbackQueue) {}

    const std::string executable;
    const std::vector<std::string> arguments;
    const std::vector<std::string> environment;
    asio::io_context& io;
    asio::strand<asio::io_context::executor_type> strand;
    MainQueue& callbackQueue;

    // Guarded by `lock`; never held while a callback runs or bytes are written.
    mutable std::mutex lock;
    std::shared_ptr<WatchedChild> child;
    std::uint64_t generation = 0;
    bool isStopped = true;
    std::int64_t nextRequestId = 1;
    std::map<CodexRequestID, PendingClientRequest> pending;

    // Touched on the strand only.
    CodexJSONRPC::LineBuffer readBuffer;
    std::uint64_t readGeneration = 0;
    bool outputEnded = false;
    bool lineTooLong = false;
    std::optional<int> exitedStatus;
    std::unique_ptr<asio::steady_timer> exitGrace;

    /// The next request id (taken whether or not anything can be sent) and the running child, if any.
    std::pair<std::int64_t, std::shared_ptr<WatchedChild>> nextRequest() {
        const std::lock_guard guard(lock);
        return {nextRequestId++, isStopped ? nullptr : child};
    }

    /// The running child; none once stopped.
    std::shared_ptr<WatchedChild> connectedChild() {
        const std::lock_guard guard(lock);
        return isStopped ? nullptr : child;
    }

    std::optional<PendingClientRequest> takePending(const CodexRequestID& id) {
        const std::lock_guard guard(lock);
        const auto found = pending.find(id);
        if (found == pending.end())
            return std::nullopt;
        auto request = std::move(found->second);
        pending.erase(found);
        return request;
    }

    void complete(PendingClientRequest request, CodexTrustRPC::Result result) {
        request.timeout.cancel();
        callbackQueue.post(
            [completion = std::move(request.completion), result = std::move(result)]() mutable {
                if (completion)
                    completion(std::move(result));
            });
    }

    /// On the strand: whether output and exits of child `childGeneration` still count; a newer child starts
    /// with a fresh read buffer.
    bool adoptGeneration(std::uint64_t childGeneration) {
        if (childGeneration < readGeneration)
            return false;
        if (childGeneration > readGeneration) {
            readBuffer = {};
            readGeneration = childGeneration;
            outputEnded = false;
            lineTooLong = false;
            exitedStatus.reset();
            exitGrace.reset();
        }
        return true;
    }

    void failAllPending(const ClientError& error) {
        std::map<CodexRequestID, PendingClientRequest> taken;
        {
            const std::lock_guard guard(lock);
            taken.swap(pending);
        }
        for (auto& [id, request] : taken)
            complete(std::move(request), std::unexpected(error));
    }
};

const std::vector<std::string>& CodexAppServerClient::appServerArguments() {
    static const std::vector<std::string> arguments{"app-server", "--listen", "stdio://"};
    return arguments;
}

std::shared_ptr<CodexAppServerClient>
CodexAppServerClient::make(std::string executable, std::vector<std::string> arguments, asio::io_context& io,
                           MainQueue& callbackQueue, std::vector<std::string> environment) {
    std::shared_ptr<CodexAppServerClient> client(new CodexAppServerClient());
    client->state_ = std::make_shared<State>(std::move(executable), std::move(arguments), io, callbackQueue,
                                             std::move(environment));
    return client;
}

CodexAppServerClient::~CodexAppServerClient() = default;

bool CodexAppServerClient::isRunning() const {
    const std::lock_guard guard(state_->lock);
    return state_->child && state_->child->running();
}

int CodexAppServerClient::pid() const {
    const std::lock_guard guard(state_->lock);
    return state_->child && state_->child->running() ? state_->child->pid() : 0;
}

std::expected<void, CodexAppServerError> CodexAppServerClient::start() {
    auto& state = *state_;
    const std::unique_lock guard(state.lock);
    if (state.child && state.child->running())
        return {};
    if (::access(state.executable.c_str(), X_OK) != 0)
        return std::unexpected(ClientError::of(ClientErrorKind::executableMissing, state.executable));
    // A write to a child that quit must come back as EPIPE, never end the application.
    std::signal(SIGPIPE, SIG_IGN);

    const std::uint64_t generation = ++state.generation;
    const std::weak_ptr<CodexAppServerClient> weakClient = weak_from_this();
    const std::weak_ptr<State> weakState = state_;
    auto ingest = [weakClient, weakState, generation](std::string chunk) {
        auto held = weakState.lock();
        if (!held)
            return;
        asio::post(held->strand, [weakClient, weakState, generation, chunk = std::move(chunk)]() mutable {
            auto client = weakClient.lock();
            if (client)
                client->ingest(generation, std::move(chunk));
        });
    };
    auto exited = [weakClient, weakState, generation](int status) {
        auto held = weakState.lock();
        if (!held)
            return;
        asio::post(held->strand, [weakClient, generation, status] {
            if (auto client = weakClient.lock())
                client->childExited(generation, status);
        });
    };
    // The pid is registered before the child can be seen running, and taken out once it is reaped.
    auto pidSlot = std::make_shared<std::atomic<int>>(0);
    auto onReaped = [pidSlot, exited](ChildEnd end) {
        CodexAppServerChildren::remove(pidSlot->load());
        exited(end.status);
    };
    const ChildCommand command{state.executable, state.arguments, state.environment};
    int startError = 0;
    auto child = WatchedChild::start(
        state.io, command, [](std::string) {}, onReaped, ingest, ChildInput::pipe, &startError);
    if (!child)
        return std::unexpected(
            ClientError::of(ClientErrorKind::processLaunchFailed, std::strerror(startError)));
    pidSlot->store(child->pid());
    if (child->pid() >= 1)
        CodexAppServerChildren::add(child->pid());
    if (!child->running())
        CodexAppServerChildren::remove(child->pid());
    state.child = std::move(child);
    state.isStopped = false;
    return {};
}

void CodexAppServerClient::ingest(std::uint64_t generation, std::string chunk) {
    auto& state = *state_;
    if (!state.adoptGeneration(generation))
        return;
    if (chunk.empty()) {
        state.outputEnded = true;
        if (state.exitedStatus)
            reportExit(generation);
        return;
    }
    if (state.lineTooLong)
        return;
    state.readBuffer.bytes += chunk;
    auto messages = CodexJSONRPC::drainMessages(state.readBuffer);
    for (auto& message : messages) {
        if (!matchAnswer(message))
            deliver(std::move(message));
    }
    if (state.readBuffer.bytes.size() > maxLineBytes) {
        // A line this long is no message we could use; the child is ended and its end reported as usual.
        state.lineTooLong = true;
        state.readBuffer = {};
        std::shared_ptr<WatchedChild> child;
        {
            const std::lock_guard guard(state.lock);
            if (generation == state.generation)
                child = state.child;
        }
        if (child)
            child->end(killDelay);
    }
}

bool CodexAppServerClient::matchAnswer(const CodexJSONRPCMessage& message) {
    auto& state = *state_;
    if (const auto* response = std::get_if<CodexJSONRPCMessage::Response>(&message.kind)) {
        auto request = state.takePending(response->id);
        if (!request)
            return false;
        const auto result = message.raw.find("result");
        state.complete(std::move(*request), result == message.raw.end() ? AnyCodableLike() : result->second);
        return true;
    }
    if (const auto* error = std::get_if<CodexJSONRPCMessage::Error>(&message.kind); error && error->id) {
        auto request = state.takePending(*error->id);
        if (!request)
            return false;
        state.complete(std::move(*request),
                       std::unexpected(ClientError::requestFailed(error->code, error->message)));
        return true;
    }
    return false;
}

void CodexAppServerClient::deliver(CodexJSONRPCMessage message) {
    state_->callbackQueue.post([weakClient = weak_from_this(), message = std::move(message)]() mutable {
        auto client = weakClient.lock();
        if (client && client->onMessage)
            client->onMessage(std::move(message));
    });
}

void CodexAppServerClient::childExited(std::uint64_t generation, int status) {
    auto& state = *state_;
    if (!state.adoptGeneration(generation))
        return;
    state.exitedStatus = status;
    if (state.outputEnded) {
        reportExit(generation);
        return;
    }
    // The last lines may still be on their way: read them first, unless something else holds the pipe open.
    state.exitGrace = std::make_unique<asio::steady_timer>(state.io, clientOutputGrace);
    state.exitGrace->async_wait(asio::bind_executor(
        state.strand, [weakClient = weak_from_this(), generation](const std::error_code& error) {
            auto client = weakClient.lock();
            if (!error && client && client->state_->readGeneration == generation)
                client->reportExit(generation);
        }));
}

void CodexAppServerClient::reportExit(std::uint64_t generation) {
    auto& state = *state_;
    if (!state.exitedStatus)
        return;
    const int status = *state.exitedStatus;
    state.exitGrace.reset();
    {
        const std::lock_guard guard(state.lock);
        // An exit after `stop`, or one reported already, is not reported.
        if (state.isStopped || generation != state.generation)
            return;
        state.isStopped = true;
        state.child.reset();
    }
    state.failAllPending(ClientError::of(ClientErrorKind::notConnected));
    state.callbackQueue.post([weakClient = weak_from_this(), status] {
        auto client = weakClient.lock();
        if (client && client->onExit)
            client->onExit(status);
    });
}

void CodexAppServerClient::stop() {
    auto& state = *state_;
    std::shared_ptr<WatchedChild> child;
    {
        const std::lock_guard guard(state.lock);
        state.isStopped = true;
        child = std::move(state.child);
    }
    if (child)
        child->end(killDelay);
    state.failAllPending(ClientError::of(ClientErrorKind::notConnected));
}

std::optional<CodexRequestID> CodexAppServerClient::sendRequest(std::string_view method,
                                                                std::optional<AnyCodableLike> params,
                                                                double timeoutSeconds,
                                                                Completion completion) {
    auto& state = *state_;
    const auto [number, child] = state.nextRequest();
    const auto id = CodexRequestID::integer(number);
    if (!child) {
        state.complete({std::move(completion), {}},
                       std::unexpected(ClientError::of(ClientErrorKind::notConnected)));
        return std::nullopt;
    }
    // Recorded before it is written, so an answer that comes back at once finds it.
    PendingClientRequest request{std::move(completion), {}};
    if (timeoutSeconds > 0) {
        const auto delay =
            std::chrono::duration_cast<Duration>(std::chrono::duration<double>(timeoutSeconds));
        request.timeout = state.callbackQueue.postAfter(delay, [weakClient = weak_from_this(), id] {
            auto client = weakClient.lock();
            if (!client)
                return;
            if (auto timedOut = client->state_->takePending(id)) {
                if (timedOut->completion)
                    timedOut->completion(std::unexpected(ClientError::of(ClientErrorKind::requestTimedOut)));
            }
        });
    }
    {
        const std::lock_guard guard(state.lock);
        state.pending.insert_or_assign(id, std::move(request));
    }
    child->write(CodexJSONRPC::requestLine(number, method, params), [weakState = std::weak_ptr<State>(state_),
                                                                     id](std::error_code error) {
        auto held = weakState.lock();
        if (!error || !held)
            return;
        if (auto failed = held->takePending(id))
            held->complete(std::move(*failed),
                           std::unexpected(ClientError::of(ClientErrorKind::writeFailed, error.message())));
    });
    return id;
}

std::expected<CodexRequestID, CodexAppServerError>
CodexAppServerClient::sendRequest(std::string_view method, std::optional<AnyCodableLike> params) {
    auto& state = *state_;
    const auto [number, child] = state.nextRequest();
    if (!child)
        return std::unexpected(ClientError::of(ClientErrorKind::notConnected));
    child->write(CodexJSONRPC::requestLine(number, method, params));
    return CodexRequestID::integer(number);
}

std::expected<void, CodexAppServerError> CodexAppServerClient::sendLine(std::string line) {
    const auto child = state_->connectedChild();
    if (!child)
        return std::unexpected(ClientError::of(ClientErrorKind::notConnected));
    child->write(std::move(line));
    return {};
}

std::expected<void, CodexAppServerError>
CodexAppServerClient::sendNotification(std::string_view method, std::optional<AnyCodableLike> params) {
    return sendLine(CodexJSONRPC::notificationLine(method, params));
}

std::expected<void, CodexAppServerError>
CodexAppServerClient::sendResponse(const CodexRequestID& id, std::optional<AnyCodableLike> result) {
    return sendLine(CodexJSONRPC::responseLine(id, result));
}

std::optional<CodexRequestID> CodexAppServerClient::initializeHandshake(const std::string& clientName,
                                                                        const std::string& clientVersion,
                                                                        double timeoutSeconds,
                                                                        Completion completion) {
    const auto params = AnyCodableLike::object({
        {"clientInfo", AnyCodableLike::object({{"name", AnyCodableLike::string(clientName)},
                                               {"version", AnyCodableLike::string(clientVersion)}})},
        {"capabilities", AnyCodableLike::null()},
    });
    return sendRequest("initialize", params, timeoutSeconds,
                       [weakClient = weak_from_this(), completion = std::move(completion)](Result result) {
                           if (result) {
                               if (auto client = weakClient.lock())
                                   (void)client->sendNotification("initialized", std::nullopt);
                           }
                           if (completion)
                               completion(std::move(result));
                       });
}

} // namespace vidav
