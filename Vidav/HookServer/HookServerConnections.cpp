// The I/O thread's side of the hook server: reading each connection to its end, the ordered hand-off to the
// main thread, replies and closes, and the held connections the main thread keeps.
#include "Vidav/HookServer/HookServerCore.h"

#include <sys/ioctl.h>

namespace vidav {

void HookServer::Core::armIdle(const std::shared_ptr<Connection>& connection) {
    connection->idle.expires_after(options.idleTimeout);
    connection->idle.async_wait([core = shared_from_this(), connection](std::error_code error) {
        if (!error && !connection->closed)
            core->close(connection);
    });
}

void HookServer::Core::read(const std::shared_ptr<Connection>& connection) {
    armIdle(connection);
    // Waiting takes no buffer: a thousand agents holding their connections open cost a thousand small
    // objects, not a thousand reads' worth of memory.
    connection->socket.async_wait(Protocol::socket::wait_read,
                                  [core = shared_from_this(), connection](std::error_code error) {
                                      if (error)
                                          core->received(connection, error, {});
                                      else
                                          core->readReady(connection);
                                  });
}

namespace {

/// How many bytes the peer has sent that the socket holds unread; none when it cannot tell.
std::size_t queuedBytes(Protocol::socket& socket) {
    int queued = 0;
    return ::ioctl(socket.native_handle(), FIONREAD, &queued) == 0 && queued > 0
               ? static_cast<std::size_t>(queued)
               : 0;
}

} // namespace

void HookServer::Core::readReady(const std::shared_ptr<Connection>& connection) {
    if (connection->closed)
        return;
    std::error_code error;
    std::string_view arrived;
    std::string& buffer = connection->buffer;
    if (buffer.empty()) {
        // A request's first bytes go to the one chunk all connections share: most requests end in it.
        if (!readBuffer)
            readBuffer = std::make_unique<std::array<char, readChunkBytes>>();
        arrived = std::string_view(readBuffer->data(),
                                   connection->socket.read_some(asio::buffer(*readBuffer), error));
    } else if (buffer.size() == buffer.capacity() && queuedBytes(connection->socket) == 0) {
        // A full buffer and nothing more come yet: most often the end. Growing to learn that would copy the
        // whole request once more; the shared chunk takes whatever this read gives instead.
        if (!readBuffer)
            readBuffer = std::make_unique<std::array<char, readChunkBytes>>();
        arrived = std::string_view(readBuffer->data(),
                                   connection->socket.read_some(asio::buffer(*readBuffer), error));
    } else {
        // A longer one is read into its own buffer, which fills before it grows and then at least doubles (to
        // room for twice what is already queued: a peer that has a megabyte queued sends in rounds, and the
        // next round then lands without the whole request copied once more), up to a byte past the largest
        // request: a megabyte takes a few reads and copies, not one of each per chunk.
        const std::size_t size = buffer.size();
        const std::size_t wanted =
            size < buffer.capacity() ? buffer.capacity() - size
                                     : std::max({size, readChunkBytes, 2 * queuedBytes(connection->socket)});
        const std::size_t room = std::min(wanted, largestRequestBytes + 1 - size);
        buffer.resize_and_overwrite(size + room, [&](char* data, std::size_t) {
            return size + connection->socket.read_some(asio::buffer(data + size, room), error);
        });
    }
    if (error == asio::error::would_block || error == asio::error::try_again ||
        error == asio::error::interrupted) {
        read(connection);
        return;
    }
    received(connection, error, arrived);
}

void HookServer::Core::received(const std::shared_ptr<Connection>& connection, std::error_code error,
                                std::string_view arrived) {
    if (connection->closed)
        return;
    if (error && connection->buffer.empty() && arrived.empty() && error != asio::error::eof) {
        close(connection);
        return;
    }
    connection->buffer.append(arrived);
    if (connection->buffer.size() > largestRequestBytes) {
        connection->idle.cancel();
        log(Logger::Level::error, "Payload too large (" + std::to_string(connection->buffer.size()) +
                                      " bytes), dropping connection");
        connection->buffer = std::string{};
        // Unread, it may be an ask: a deny would tell the agent the user refused. No decision lets the
        // agent ask in its own way, as for every other request the server drops.
        send(connection->id, std::string(emptyReply));
        return;
    }
    if (!error) {
        read(connection);
        return;
    }
    // The peer's half-close, or an error after some bytes: what arrived is the request. It is parsed
    // here, off the main thread, once: a request that fits in one read at once, a larger one on the
    // parsing worker, so that a payload of megabytes never holds another agent's small event.
    connection->idle.cancel();
    std::string bytes = std::move(connection->buffer);
    connection->buffer = std::string{};
    if (bytes.size() <= readChunkBytes || !options.parseLargeRequest) {
        deliver(connection, ParsedHookRequest::of(bytes, connection->remote.get()));
        return;
    }
    if (answerBeforeParse(connection, bytes))
        return;
    options.parseLargeRequest([weak = weak_from_this(), id = connection->id, remote = connection->remote,
                               bytes = std::move(bytes)]() mutable {
        const auto core = weak.lock();
        if (!core || core->parsingStopped.load())
            return;
        auto request = std::make_shared<ParsedHookRequest>(ParsedHookRequest::of(bytes, remote.get()));
        bytes = std::string{};
        core->onIo([id, request](Core& live) {
            if (const auto open = live.connections.find(id); open != live.connections.end())
                live.deliver(open->second, std::move(*request));
        });
    });
}

bool HookServer::Core::answerBeforeParse(const std::shared_ptr<Connection>& connection, std::string& bytes) {
    // The check reads the text once without decoding it, a third of the parse: the agent of a Write of a
    // megabyte has its answer without waiting for the parse, which the worker then makes.
    if (!options.answerEventsOnReceipt || !receiptBacklogHasRoom() ||
        !ParsedHookRequest::plainEvent(bytes, connection->remote.get()))
        return false;
    auto request = std::make_shared<ParsedHookRequest>();
    request->answeredOnReceipt = true;
    request->size = bytes.size();
    auto pending = std::make_shared<PendingParse>(std::move(bytes), connection->remote);
    // Written before the hand-off, as for any answer on receipt, so the close reaches the main thread after
    // the request's place.
    send(connection->id, std::string(emptyReply));
    handToMain({connection->id, request, pending});
    options.parseLargeRequest([weak = weak_from_this(), pending, request] {
        if (const auto core = weak.lock(); core && !core->parsingStopped.load())
            core->parsePending(pending, request);
    });
    return true;
}

void HookServer::Core::parsePending(const std::shared_ptr<PendingParse>& pending,
                                    const std::shared_ptr<ParsedHookRequest>& request) {
    {
        std::lock_guard lock(handoffMutex);
        if (pending->state != PendingParse::State::waiting)
            return;
        pending->state = PendingParse::State::parsing;
    }
    ParsedHookRequest parsed = ParsedHookRequest::of(pending->bytes, pending->remote.get());
    parsed.answeredOnReceipt = true;
    bool postTurn = false;
    {
        std::lock_guard lock(handoffMutex);
        *request = std::move(parsed);
        pending->bytes = std::string{};
        pending->state = PendingParse::State::parsed;
        postTurn = !handoffTurnPosted && !handoff.empty();
        handoffTurnPosted = handoffTurnPosted || postTurn;
    }
    pendingParsed.notify_all();
    if (postTurn)
        postHandoffTurn();
}

void HookServer::Core::deliver(const std::shared_ptr<Connection>& connection, ParsedHookRequest request) {
    if (connection->closed)
        return;
    if (request.answersOnly) {
        // Nothing to apply, and the main thread's answer is known: given here, a remote hook's look is
        // answered at once even while the main thread builds a view.
        send(connection->id, std::string(parseFailedReply));
        return;
    }
    if (options.answerEventsOnReceipt && request.answerKnownOnReceipt() && receiptBacklogHasRoom()) {
        // Written before the hand-off, so the close the write ends with reaches the main thread after
        // the request. Nothing is owed once it is written, so no hang-up needs watching.
        request.answeredOnReceipt = true;
        send(connection->id, std::string(emptyReply));
        handToMain({connection->id, std::make_shared<ParsedHookRequest>(std::move(request))});
        return;
    }
    // The request goes to the main thread before the hang-up watch starts: a peer that has gone already
    // is found closed at once, and its close must reach the main thread after the ask it withdraws, or
    // the ask would be held with nobody left to answer. Both travel the same ordered hand-off.
    handToMain({connection->id, std::make_shared<ParsedHookRequest>(std::move(request))});
    watchHangup(connection);
}

void HookServer::Core::handToMain(MainBoundHookItem item) {
    bool postTurn = false;
    {
        std::lock_guard lock(handoffMutex);
        if (item.request && item.request->answeredOnReceipt) {
            ++answeredWaiting;
            answeredWaitingBytes += item.request->size;
        }
        handoff.push_back(std::move(item));
        postTurn = !handoffTurnPosted;
        handoffTurnPosted = true;
    }
    if (postTurn)
        postHandoffTurn();
}

void HookServer::Core::postHandoffTurn() {
    onMain([](Core& core) { core.takeHandoffTurn(); });
}

std::deque<MainBoundHookItem> HookServer::Core::takeHandedOver(std::size_t count) {
    count = std::min(handoff.size(), count);
    for (std::size_t ready = 0; ready < count; ++ready)
        if (!handoff[ready].ready()) {
            count = ready;
            break;
        }
    std::deque<MainBoundHookItem> batch(
        std::make_move_iterator(handoff.begin()),
        std::make_move_iterator(handoff.begin() + static_cast<std::ptrdiff_t>(count)));
    handoff.erase(handoff.begin(), handoff.begin() + static_cast<std::ptrdiff_t>(count));
    for (const auto& item : batch)
        if (item.request && item.request->answeredOnReceipt) {
            --answeredWaiting;
            answeredWaitingBytes -= item.request->size;
        }
    return batch;
}

void HookServer::Core::takeHandoffTurn() {
    std::deque<MainBoundHookItem> batch;
    bool more = false;
    {
        std::lock_guard lock(handoffMutex);
        batch = takeHandedOver(requestsPerMainTurn);
        // A request whose parse is still to come holds the rest back; its parse posts the next turn.
        more = !handoff.empty() && handoff.front().ready();
        handoffTurnPosted = more;
    }
    for (auto& item : batch)
        apply(std::move(item));
    if (more)
        postHandoffTurn();
}

void HookServer::Core::applyWaiting() {
    std::unique_lock lock(handoffMutex);
    std::size_t left = handoff.size();
    while (left > 0) {
        std::deque<MainBoundHookItem> batch = takeHandedOver(left);
        if (batch.empty()) {
            // The first one waits for its parse: made here when the worker has not begun it, else waited for.
            const MainBoundHookItem& first = handoff.front();
            const auto pending = first.pending;
            const auto request = first.request;
            lock.unlock();
            parsePending(pending, request);
            lock.lock();
            pendingParsed.wait(lock, [&] { return pending->state == PendingParse::State::parsed; });
            continue;
        }
        left -= batch.size();
        lock.unlock();
        for (auto& item : batch)
            apply(std::move(item));
        lock.lock();
    }
}

void HookServer::Core::apply(MainBoundHookItem item) {
    if (!alive)
        return;
    if (item.request)
        processRequest(item.id, std::move(*item.request));
    else
        connectionClosed(item.id);
}

bool HookServer::Core::receiptBacklogHasRoom() const {
    std::lock_guard lock(handoffMutex);
    return answeredWaiting < receiptAnswerBacklog && answeredWaitingBytes < receiptAnswerBacklogBytes;
}

std::size_t HookServer::Core::waitingCount() const {
    std::lock_guard lock(handoffMutex);
    return static_cast<std::size_t>(std::count_if(handoff.begin(), handoff.end(),
                                                  [](const auto& item) { return item.request != nullptr; }));
}

void HookServer::Core::watchHangup(const std::shared_ptr<Connection>& connection) {
    connection->socket.async_wait(Protocol::socket::wait_error,
                                  [core = shared_from_this(), connection](std::error_code error) {
                                      if (error != asio::error::operation_aborted)
                                          core->hungUp(connection);
                                  });
    // A hang-up before the wait began raised no event of its own.
    pollfd probe{connection->socket.native_handle(), 0, 0};
    if (::poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR)) != 0)
        hungUp(connection);
}

void HookServer::Core::hungUp(const std::shared_ptr<Connection>& connection) {
    if (connection->hangupSeen)
        return;
    pollfd probe{connection->socket.native_handle(), 0, 0};
    if (connection->closed || ::poll(&probe, 1, 0) != 1 || (probe.revents & (POLLHUP | POLLERR)) == 0) {
        // A wake-up without a hang-up: keep watching.
        if (!connection->closed)
            connection->socket.async_wait(Protocol::socket::wait_error,
                                          [core = shared_from_this(), connection](std::error_code error) {
                                              if (error != asio::error::operation_aborted)
                                                  core->hungUp(connection);
                                          });
        return;
    }
    connection->hangupSeen = true;
    close(connection);
}

void HookServer::Core::send(std::uint64_t id, std::string bytes) {
    const auto found = connections.find(id);
    if (found == connections.end() || found->second->closed)
        return;
    auto connection = found->second;
    auto reply = std::make_shared<std::string>(std::move(bytes));
    asio::async_write(connection->socket, asio::buffer(*reply),
                      [core = shared_from_this(), connection, reply](std::error_code, std::size_t) {
                          core->close(connection);
                      });
}

void HookServer::Core::close(std::shared_ptr<Connection> connection) {
    if (connection->closed)
        return;
    connection->closed = true;
    std::error_code ignored;
    connection->idle.cancel();
    connection->socket.close(ignored);
    connections.erase(connection->id);
    openConnections.store(connections.size());
    handToMain({connection->id, nullptr});
}

void HookServer::Core::closeAll() {
    if (acceptor) {
        std::error_code ignored;
        acceptor->close(ignored);
        acceptor.reset();
    }
    for (auto& [hostId, remote] : remoteAcceptors) {
        std::error_code ignored;
        remote.acceptor->close(ignored);
    }
    remoteAcceptors.clear();
    if (acceptRetry)
        acceptRetry->cancel();
    auto open = std::move(connections);
    connections.clear();
    for (auto& [id, connection] : open) {
        std::error_code ignored;
        connection->closed = true;
        connection->idle.cancel();
        connection->socket.close(ignored);
    }
    openConnections.store(0);
    webhook.cancelAll();
}

void HookServer::Core::sendResponse(std::uint64_t id, std::string bytes) {
    if (const auto found = contexts.find(id); found != contexts.end()) {
        found->second.responded = true;
        found->second.reaper.cancel();
        found->second.reaper = {};
    }
    onIo([id, bytes = std::move(bytes)](Core& core) mutable { core.send(id, std::move(bytes)); });
}

void HookServer::Core::monitorPeerDisconnect(std::uint64_t id, std::string sessionId) {
    ConnectionContext& context = contexts[id];
    context = ConnectionContext{false, {}, std::move(sessionId)};
    context.reaper = mainQueue.postAfter(options.heldConnectionLifetime, [weak = weak_from_this(), id] {
        if (auto core = weak.lock(); core && core->alive)
            core->reap(id);
    });
}

void HookServer::Core::connectionClosed(std::uint64_t id) {
    const auto found = contexts.find(id);
    if (found == contexts.end())
        return;
    const ConnectionContext context = std::move(found->second);
    contexts.erase(found);
    context.reaper.cancel();
    if (!context.responded)
        host.handlePeerDisconnect(context.sessionId, promptId(id));
}

void HookServer::Core::reap(std::uint64_t id) {
    const auto found = contexts.find(id);
    if (found == contexts.end())
        return;
    const ConnectionContext context = std::move(found->second);
    contexts.erase(found);
    log(Logger::Level::error,
        "Connection context for session " + context.sessionId + " timed out — cleaning up");
    if (context.responded)
        return;
    host.handlePeerDisconnect(context.sessionId, promptId(id));
    onIo([id](Core& core) {
        if (const auto open = core.connections.find(id); open != core.connections.end())
            core.close(open->second);
    });
}

ReplyChannel HookServer::Core::replyChannel(std::uint64_t id) {
    return ReplyChannel([weak = weak_from_this(), id](std::string bytes) {
        if (auto core = weak.lock())
            core->onMain([id, bytes = std::move(bytes)](Core& live) mutable {
                live.sendResponse(id, std::move(bytes));
            });
    });
}

} // namespace vidav
