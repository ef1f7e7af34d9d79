#include "ZovirOrez/Herdr/HerdrClient.h"

#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"
#include "ZovirOrez/Herdr/HerdrSocketWire.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vidav {

// Named, so that its helpers stay apart from like-named ones when files are compiled together.
namespace herdrwire {
namespace {

constexpr std::size_t readBufferBytes = 16'384;

JumpFailure unreachable(std::string detail) {
    return JumpFailure::multiplexerUnreachable(std::move(detail));
}

std::expected<std::string, JumpFailure> readLine(int fd, Clock::time_point deadline) {
    std::string line;
    std::array<char, readBufferBytes> buffer{};
    for (;;) {
        const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (count > 0) {
            const auto received = static_cast<std::size_t>(count);
            if (line.size() + received > HerdrSocketTransport::maximumReplyBytes)
                return std::unexpected(unreachable("herdr reply too large"));
            const std::string_view fresh(buffer.data(), received);
            const auto feed = fresh.find('\n');
            line.append(fresh.substr(0, feed));
            if (feed != std::string_view::npos)
                return line;
            continue;
        }
        if (count == 0) {
            if (line.empty())
                return std::unexpected(unreachable("herdr reply"));
            return line;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return std::unexpected(unreachable("herdr read"));
        if (!waitFor(fd, POLLIN, deadline))
            return std::unexpected(unreachable("herdr timeout"));
    }
}

const std::string* textMember(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> optionalText(const JSONValue& object, std::string_view key) {
    if (const std::string* text = textMember(object, key))
        return *text;
    return std::nullopt;
}

std::string textOrEmpty(const JSONValue& object, std::string_view key) {
    return optionalText(object, key).value_or(std::string());
}

const std::string* nonEmptyText(const JSONValue& object, std::string_view key) {
    const std::string* text = textMember(object, key);
    return text != nullptr && !text->empty() ? text : nullptr;
}

std::optional<std::int64_t> truncatedNumber(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number) || std::abs(number) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), INT64_MAX));
    return value->get<std::int64_t>();
}

/// The entries of a list result; a member that is not an array of objects throughout lists nothing.
std::vector<const JSONValue*> listEntries(const JSONValue& result, std::string_view key) {
    const JSONValue* list = jsonMember(result, key);
    if (list == nullptr || !list->is_array())
        return {};
    std::vector<const JSONValue*> entries;
    for (const JSONValue& entry : *list) {
        if (!entry.is_object())
            return {};
        entries.push_back(&entry);
    }
    return entries;
}

template <typename Record, typename Decode>
std::vector<Record> decodeList(const JSONValue& result, std::string_view key, Decode decode) {
    std::vector<Record> records;
    for (const JSONValue* entry : listEntries(result, key))
        if (auto record = decode(*entry))
            records.push_back(std::move(*record));
    return records;
}

} // namespace
} // namespace herdrwire

std::optional<HerdrSocketTransport> HerdrSocketTransport::make(const std::string& path, double timeout) {
    if (path.empty() || path.size() > HerdrSocketDiscovery::maximumPathBytes)
        return std::nullopt;
    return HerdrSocketTransport(path, timeout);
}

std::expected<JSONValue, JumpFailure> HerdrSocketTransport::send(const JSONValue& request) const {
    const auto deadline = herdrwire::deadlineIn(timeout_);
    const std::string line = compactJSON(request) + '\n';

    auto connected = herdrwire::connectUnixSocket(path_, deadline);
    if (!connected)
        return std::unexpected(connected.error());
    const herdrwire::SocketHandle socket(*connected);
    if (auto written = herdrwire::writeAll(socket.get(), line, deadline); !written)
        return std::unexpected(written.error());
    auto reply = herdrwire::readLine(socket.get(), deadline);
    if (!reply)
        return std::unexpected(reply.error());
    auto parsed = parseJSON(*reply);
    if (!parsed || !parsed->is_object())
        return std::unexpected(herdrwire::unreachable("herdr reply"));
    return std::move(*parsed);
}

HerdrClient::Result<JSONValue> HerdrClient::call(const std::string& method, JSONValue params,
                                                 const char* expecting, const std::string& paneID) const {
    const std::string id = makeUUIDString();
    JSONValue request = JSONValue::object();
    request["id"] = id;
    request["method"] = method;
    request["params"] = std::move(params);
    auto reply = transport_->send(request);
    if (!reply)
        return std::unexpected(reply.error());
    if (const std::string* replyID = herdrwire::nonEmptyText(*reply, "id");
        replyID != nullptr && *replyID != id)
        return std::unexpected(herdrwire::unreachable("herdr reply id"));
    if (const JSONValue* error = jsonMember(*reply, "error"); error != nullptr && error->is_object())
        return std::unexpected(failure(*error, paneID));
    const JSONValue* result = jsonMember(*reply, "result");
    if (result == nullptr || !result->is_object())
        return std::unexpected(herdrwire::unreachable("herdr reply"));
    if (expecting != nullptr) {
        const std::string* type = herdrwire::textMember(*result, "type");
        if (type == nullptr || *type != expecting)
            return std::unexpected(herdrwire::unreachable("herdr " + method + " result type " +
                                                          (type != nullptr ? *type : "none")));
    }
    return *result;
}

JumpFailure HerdrClient::failure(const JSONValue& errorBody, const std::string& paneID) {
    const std::string code = herdrwire::optionalText(errorBody, "code").value_or("unknown");
    if (code == "agent_not_found" || code == "pane_not_found")
        return JumpFailure::paneNotFound(paneID);
    return herdrwire::unreachable("herdr (" + code + ")");
}

HerdrClient::Result<HerdrServerInfo> HerdrClient::serverInfo() const {
    auto result = call("ping", JSONValue::object(), "pong", {});
    if (!result)
        return std::unexpected(result.error());
    HerdrServerInfo info;
    info.version = herdrwire::textOrEmpty(*result, "version");
    info.protocolVersion = herdrwire::truncatedNumber(*result, "protocol").value_or(0);
    if (const JSONValue* capabilities = jsonMember(*result, "capabilities");
        capabilities != nullptr && capabilities->is_object())
        for (const auto& [name, value] : capabilities->items())
            if (value.is_boolean())
                info.capabilities.insert_or_assign(name, value.get<bool>());
    return info;
}

std::optional<HerdrAgent> HerdrClient::decodeAgent(const JSONValue& entry) {
    const std::string* paneID = herdrwire::nonEmptyText(entry, "pane_id");
    const JSONValue* session = jsonMember(entry, "agent_session");
    if (paneID == nullptr || session == nullptr || !session->is_object())
        return std::nullopt;
    const std::string* sessionID = herdrwire::nonEmptyText(*session, "value");
    if (sessionID == nullptr)
        return std::nullopt;
    HerdrAgent agent;
    agent.sessionID = *sessionID;
    const std::string kind = herdrwire::textOrEmpty(*session, "kind");
    agent.sessionRefKind = kind == "id"     ? HerdrAgent::SessionRefKind::id
                           : kind == "path" ? HerdrAgent::SessionRefKind::path
                                            : HerdrAgent::SessionRefKind::unknown;
    agent.paneID = *paneID;
    agent.tabID = herdrwire::textOrEmpty(entry, "tab_id");
    agent.workspaceID = herdrwire::textOrEmpty(entry, "workspace_id");
    const JSONValue* focused = jsonMember(entry, "focused");
    agent.focused = focused != nullptr && focused->is_boolean() && focused->get<bool>();
    agent.agent = herdrwire::optionalText(entry, "agent");
    agent.cwd = herdrwire::optionalText(entry, "cwd");
    agent.terminalTitleStripped = herdrwire::optionalText(entry, "terminal_title_stripped");
    return agent;
}

std::optional<HerdrWitnessAgent> HerdrClient::decodeWitnessAgent(const JSONValue& entry) {
    const std::string* paneID = herdrwire::nonEmptyText(entry, "pane_id");
    if (paneID == nullptr)
        return std::nullopt;
    HerdrWitnessAgent row;
    row.paneID = *paneID;
    if (const JSONValue* session = jsonMember(entry, "agent_session");
        session != nullptr && session->is_object() && herdrwire::textOrEmpty(*session, "kind") == "id")
        if (const std::string* sessionID = herdrwire::nonEmptyText(*session, "value"))
            row.sessionID = *sessionID;
    row.workspaceID = herdrwire::textOrEmpty(entry, "workspace_id");
    row.agentStatus = herdrwire::optionalText(entry, "agent_status").value_or("unknown");
    if (const JSONValue* tokens = jsonMember(entry, "tokens"); tokens != nullptr && tokens->is_object()) {
        row.tokensProvider = herdrwire::optionalText(*tokens, "provider");
        row.tokensLimit = herdrwire::optionalText(*tokens, "limit");
    }
    row.paneName = herdrwire::optionalText(entry, "name");
    row.tabID = herdrwire::optionalText(entry, "tab_id");
    row.terminalTitleStripped = herdrwire::optionalText(entry, "terminal_title_stripped");
    row.agent = herdrwire::optionalText(entry, "agent");
    row.cwd = herdrwire::optionalText(entry, "cwd");
    return row;
}

std::optional<HerdrWorkspace> HerdrClient::decodeWorkspace(const JSONValue& entry) {
    const std::string* id = herdrwire::nonEmptyText(entry, "workspace_id");
    if (id == nullptr)
        return std::nullopt;
    return HerdrWorkspace{*id, herdrwire::textOrEmpty(entry, "label"),
                          herdrwire::truncatedNumber(entry, "number")};
}

std::optional<HerdrTab> HerdrClient::decodeTab(const JSONValue& entry) {
    const std::string* id = herdrwire::nonEmptyText(entry, "tab_id");
    if (id == nullptr)
        return std::nullopt;
    return HerdrTab{*id, herdrwire::textOrEmpty(entry, "label"),
                    herdrwire::truncatedNumber(entry, "pane_count")};
}

HerdrClient::Result<std::vector<HerdrAgent>> HerdrClient::agentList() const {
    auto result = call("agent.list", JSONValue::object(), "agent_list", {});
    if (!result)
        return std::unexpected(result.error());
    return herdrwire::decodeList<HerdrAgent>(*result, "agents", decodeAgent);
}

HerdrClient::Result<std::vector<HerdrWitnessAgent>> HerdrClient::agentListFull() const {
    auto result = call("agent.list", JSONValue::object(), "agent_list", {});
    if (!result)
        return std::unexpected(result.error());
    return herdrwire::decodeList<HerdrWitnessAgent>(*result, "agents", decodeWitnessAgent);
}

HerdrClient::Result<HerdrClient::Occupancy> HerdrClient::agentListWithOccupancy() const {
    auto result = call("agent.list", JSONValue::object(), "agent_list", {});
    if (!result)
        return std::unexpected(result.error());
    Occupancy occupancy;
    for (const JSONValue* entry : herdrwire::listEntries(*result, "agents")) {
        if (auto agent = decodeAgent(*entry)) {
            occupancy.agents.push_back(std::move(*agent));
            continue;
        }
        const std::string* paneID = herdrwire::nonEmptyText(*entry, "pane_id");
        if (paneID == nullptr)
            continue;
        // A pane with several occupants offers no folder or title that could tell which one a card is.
        const bool repeated = occupancy.occupants.contains(*paneID);
        occupancy.occupants.insert_or_assign(
            *paneID, HerdrUnjoinableOccupant{
                         *paneID, repeated ? std::nullopt : herdrwire::optionalText(*entry, "cwd"),
                         repeated ? std::nullopt : herdrwire::optionalText(*entry, "terminal_title_stripped"),
                         herdrwire::optionalText(*entry, "agent")});
    }
    return occupancy;
}

HerdrClient::Result<std::vector<HerdrWorkspace>> HerdrClient::workspaceList() const {
    auto result = call("workspace.list", JSONValue::object(), "workspace_list", {});
    if (!result)
        return std::unexpected(result.error());
    return herdrwire::decodeList<HerdrWorkspace>(*result, "workspaces", decodeWorkspace);
}

HerdrClient::Result<std::vector<HerdrTab>> HerdrClient::tabList() const {
    auto result = call("tab.list", JSONValue::object(), "tab_list", {});
    if (!result)
        return std::unexpected(result.error());
    return herdrwire::decodeList<HerdrTab>(*result, "tabs", decodeTab);
}

HerdrClient::Result<void> HerdrClient::focusPane(const std::string& paneID) const {
    JSONValue params = JSONValue::object();
    params["target"] = paneID;
    if (auto result = call("agent.focus", std::move(params), nullptr, paneID); !result)
        return std::unexpected(result.error());
    return {};
}

HerdrClient::Result<void> HerdrClient::renameTab(const std::string& tabID, const std::string& label) const {
    JSONValue params = JSONValue::object();
    params["tab_id"] = tabID;
    params["label"] = label;
    if (auto result = call("tab.rename", std::move(params), "ok", tabID); !result)
        return std::unexpected(result.error());
    return {};
}

HerdrClient::Result<HerdrRoster> HerdrClient::roster() const {
    auto server = serverInfo();
    if (!server)
        return std::unexpected(server.error());
    if (!server->isSupported())
        return std::unexpected(
            herdrwire::unreachable("herdr protocol " + std::to_string(server->protocolVersion)));
    auto occupancy = agentListWithOccupancy();
    if (!occupancy)
        return std::unexpected(occupancy.error());
    return HerdrRoster{std::move(occupancy->agents), std::move(*server), std::move(occupancy->occupants)};
}

std::optional<HerdrAgent> HerdrClient::agent(const std::vector<HerdrAgent>& agents,
                                             const std::string& sessionID) {
    if (sessionID.empty())
        return std::nullopt;
    const auto found = std::ranges::find_if(agents, [&](const HerdrAgent& agent) {
        return agent.sessionRefKind == HerdrAgent::SessionRefKind::id && agent.sessionID == sessionID;
    });
    return found == agents.end() ? std::nullopt : std::optional(*found);
}

} // namespace vidav
