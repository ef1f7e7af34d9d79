// A herdr control socket on a temporary path, written from herdr's method table: it answers "ping",
// "agent.list", "agent.focus", "workspace.list", "tab.list" and "tab.rename" from the lists a test sets,
// one request per connection, and misbehaves on cue (split or oversized replies, trailing bytes, no line
// feed, silence, a wrong id, error objects). An "events.subscribe" connection is acknowledged (or, on cue,
// answered otherwise or not at all) and stays open: the test streams event lines down it and ends it.
#pragma once

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav::testing {

class ScriptedHerdrServer {
public:
    /// What to do with the next request instead of answering it normally.
    struct Cue {
        /// The bytes sent back, given the request; none answers normally.
        std::function<std::string(const JSONValue& request)> bytes;
        /// Sends the bytes in two writes, split in the middle.
        bool split = false;
        /// Reads the request and never answers, holding the connection open until the server stops.
        bool silent = false;
    };

    JSONValue pingResult = JSONValue::parse(
        R"({"type":"pong","version":"0.9.0","protocol":17,"capabilities":{"detached_server_daemon":true}})");
    JSONValue agents = JSONValue::array();
    JSONValue workspaces = JSONValue::array();
    JSONValue tabs = JSONValue::array();

    ScriptedHerdrServer() : directory_("herdr") {
        path_ = (directory_.path() / "h.sock").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path_.size() >= sizeof address.sun_path)
            throw std::runtime_error("scripted herdr: no socket");
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("scripted herdr: ") + std::strerror(errno));
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHerdrServer() {
        stopping_ = true;
        [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
        thread_.join();
        for (const int held : held_)
            ::close(held);
        for (const int subscriber : subscribers_)
            if (subscriber >= 0)
                ::close(subscriber);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    ScriptedHerdrServer(const ScriptedHerdrServer&) = delete;
    ScriptedHerdrServer& operator=(const ScriptedHerdrServer&) = delete;

    const std::string& path() const { return path_; }

    /// Misbehaves on the next request only; cues queue up in order.
    void cue(Cue next) {
        const std::lock_guard guard(lock_);
        cues_.push_back(std::move(next));
    }
    /// Answers the next request with these bytes as they stand.
    void cueBytes(std::string bytes) {
        cue({.bytes = [bytes = std::move(bytes)](const JSONValue&) { return bytes; }});
    }
    /// Answers the next request with `reply` (its "id" filled from the request unless the reply sets one)
    /// and a line feed.
    void cueReply(JSONValue reply) {
        cue({.bytes = [reply = std::move(reply)](const JSONValue& request) mutable {
            if (!reply.contains("id"))
                reply["id"] = request.value("id", "");
            return reply.dump() + "\n";
        }});
    }
    /// The lists and the server's answers are set from the test thread before requests run; this holds them
    /// against the server thread while a test changes them later.
    template <typename Change> void change(Change change) {
        const std::lock_guard guard(lock_);
        change(*this);
    }

    /// Each request line as it arrived, the line feed removed.
    std::vector<std::string> lines() const {
        const std::lock_guard guard(lock_);
        return lines_;
    }
    /// The methods asked, in order.
    std::vector<std::string> methods() const {
        const std::lock_guard guard(lock_);
        std::vector<std::string> methods;
        for (const auto& line : lines_) {
            const auto request = parseJSON(line);
            methods.push_back(request && request->is_object() ? request->value("method", "") : "?");
        }
        return methods;
    }
    /// The panes "agent.focus" was asked for, in order.
    std::vector<std::string> focusedPanes() const {
        std::vector<std::string> panes;
        for (const auto& line : lines()) {
            const auto request = parseJSON(line);
            if (request && request->is_object() && request->value("method", "") == "agent.focus")
                panes.push_back(request->value("params", JSONValue::object()).value("target", ""));
        }
        return panes;
    }
    /// How many connections were accepted.
    int connections() const { return connections_; }

    /// The "events.subscribe" requests, in order.
    std::vector<JSONValue> subscriptions() const {
        const std::lock_guard guard(lock_);
        return subscriptionRequests_;
    }
    /// Whether the latest subscription is still held open by the server.
    bool subscriptionOpen() const {
        const std::lock_guard guard(lock_);
        return !subscribers_.empty() && subscribers_.back() >= 0;
    }
    /// Writes `bytes` down the latest subscription, in one write or one byte per write.
    void stream(std::string_view bytes, bool byteByByte = false) {
        const std::lock_guard guard(lock_);
        if (subscribers_.empty() || subscribers_.back() < 0)
            throw std::runtime_error("scripted herdr: no subscription to stream to");
        if (!byteByByte)
            return sendAll(subscribers_.back(), bytes);
        for (std::size_t index = 0; index < bytes.size(); ++index)
            sendAll(subscribers_.back(), bytes.substr(index, 1));
    }
    /// One event line down the latest subscription.
    void streamEvent(const JSONValue& line) { stream(line.dump() + "\n"); }
    /// A pane's status change, as herdr streams it.
    void streamStatus(const std::string& paneID, const std::string& status) {
        streamEvent({{"event", "pane.agent_status_changed"},
                     {"data", {{"pane_id", paneID}, {"agent_status", status}}}});
    }
    /// Whether the client has closed subscription `index` (in the order they came).
    bool subscriptionClosedByClient(std::size_t index) const {
        const std::lock_guard guard(lock_);
        char byte = 0;
        return index < subscribers_.size() && subscribers_[index] >= 0 &&
               ::recv(subscribers_[index], &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    /// Closes the latest subscription from herdr's side: the client reads the end of the stream.
    void endSubscription() {
        const std::lock_guard guard(lock_);
        if (!subscribers_.empty() && subscribers_.back() >= 0)
            ::close(std::exchange(subscribers_.back(), -1));
    }

    /// The normal reply line to `request`.
    std::string answer(const JSONValue& request) {
        const std::string method = request.value("method", "");
        JSONValue result;
        if (method == "ping") {
            result = pingResult;
        } else if (method == "agent.list") {
            result = {{"type", "agent_list"}, {"agents", agents}};
        } else if (method == "workspace.list") {
            result = {{"type", "workspace_list"}, {"workspaces", workspaces}};
        } else if (method == "tab.list") {
            result = {{"type", "tab_list"}, {"tabs", tabs}};
        } else if (method == "agent.focus" || method == "tab.rename") {
            const JSONValue params = request.value("params", JSONValue::object());
            const std::string target = params.value(method == "agent.focus" ? "target" : "tab_id", "");
            JSONValue* found = nullptr;
            for (JSONValue& entry : method == "agent.focus" ? agents : tabs)
                if (entry.value(method == "agent.focus" ? "pane_id" : "tab_id", "") == target)
                    found = &entry;
            if (found == nullptr)
                return reply(
                    request,
                    {{"error", {{"code", method == "agent.focus" ? "pane_not_found" : "tab_not_found"}}}});
            if (method == "tab.rename")
                (*found)["label"] = params.value("label", "");
            result = {{"type", method == "tab.rename" ? "ok" : "focused"}};
        } else {
            return reply(request, {{"error", {{"code", "unknown_method"}}}});
        }
        return reply(request, {{"result", result}});
    }

private:
    static std::string reply(const JSONValue& request, JSONValue body) {
        body["id"] = request.value("id", "");
        return body.dump() + "\n";
    }

    void serve() {
        while (!stopping_) {
            std::array<pollfd, 2> entries{{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}}};
            if (::poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR)
                return;
            if (stopping_ || (entries[1].revents & POLLIN) != 0)
                return;
            if ((entries[0].revents & POLLIN) == 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++connections_;
            if (!handle(connection))
                ::close(connection);
        }
    }

    /// Reads one line and answers it; false once the connection may be closed.
    bool handle(int connection) {
        std::string line;
        char buffer[4096];
        while (line.find('\n') == std::string::npos) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            line.append(buffer, static_cast<std::size_t>(count));
        }
        line.resize(line.find('\n'));
        std::optional<Cue> cued;
        std::string bytes;
        const auto request = parseJSON(line);
        const JSONValue parsed = request ? *request : JSONValue::object();
        {
            const std::lock_guard guard(lock_);
            lines_.push_back(line);
            if (!cues_.empty()) {
                cued = std::move(cues_.front());
                cues_.pop_front();
            }
            if (parsed.is_object() && parsed.value("method", "") == "events.subscribe") {
                subscriptionRequests_.push_back(parsed);
                // Held open for the test to stream down; a cue may answer otherwise or stay silent.
                if (cued && cued->bytes)
                    sendAll(connection, cued->bytes(parsed));
                else if (!cued || !cued->silent)
                    sendAll(connection, reply(parsed, {{"result", {{"type", "subscription_started"}}}}));
                subscribers_.push_back(connection);
                return true;
            }
            if (cued && cued->silent) {
                held_.push_back(connection);
                return true;
            }
            if (!cued || !cued->bytes)
                bytes = answer(parsed);
        }
        // Outside the lock: a cue may wait for the test, which meanwhile looks at what arrived.
        if (cued && cued->bytes)
            bytes = cued->bytes(parsed);
        if (cued && cued->split && bytes.size() > 1) {
            sendAll(connection, std::string_view(bytes).substr(0, bytes.size() / 2));
            sendAll(connection, std::string_view(bytes).substr(bytes.size() / 2));
        } else {
            sendAll(connection, bytes);
        }
        return false;
    }

    static void sendAll(int connection, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0 && errno != EINTR)
                return;
            if (sent > 0)
                bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    TemporaryDirectory directory_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex lock_;
    std::deque<Cue> cues_;
    std::vector<std::string> lines_;
    std::vector<int> held_;
    std::vector<int> subscribers_; // -1 once ended
    std::vector<JSONValue> subscriptionRequests_;
    std::atomic<int> connections_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace vidav::testing
