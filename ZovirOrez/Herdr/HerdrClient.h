// The one client of herdr's control socket: one request per connection, replies checked against the
// request, herdr's records decoded, and every failure told as a `JumpFailure`.
#pragma once

#include "ZovirOrez/Herdr/HerdrAgent.h"
#include "ZovirOrez/Herdr/HerdrRoster.h"
#include "ZovirOrez/Herdr/HerdrServerInfo.h"
#include "ZovirOrez/Herdr/HerdrTab.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Herdr/HerdrWorkspace.h"
#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// Carries one request object to herdr and brings its reply object back.
class HerdrTransport {
public:
    virtual ~HerdrTransport() = default;
    virtual std::expected<JSONValue, JumpFailure> send(const JSONValue& request) const = 0;
};

/// herdr's Unix-domain socket; every `send` connects, writes one line, reads one line and closes, all within
/// one deadline of `timeout` seconds.
class HerdrSocketTransport final : public HerdrTransport {
public:
    /// The longest reply accepted, its line feed included.
    static constexpr std::size_t maximumReplyBytes = 8'388'608;

    /// None for an empty path or one too long for a socket address.
    static std::optional<HerdrSocketTransport> make(const std::string& path, double timeout);

    std::expected<JSONValue, JumpFailure> send(const JSONValue& request) const override;

    const std::string& path() const { return path_; }
    double timeout() const { return timeout_; }

private:
    HerdrSocketTransport(std::string path, double timeout) : path_(std::move(path)), timeout_(timeout) {}

    std::string path_;
    double timeout_;
};

class HerdrClient {
public:
    template <typename T> using Result = std::expected<T, JumpFailure>;

    explicit HerdrClient(std::shared_ptr<const HerdrTransport> transport)
        : transport_(std::move(transport)) {}

    /// "ping".
    Result<HerdrServerInfo> serverInfo() const;
    /// "agent.list", the entries that name a session reference.
    Result<std::vector<HerdrAgent>> agentList() const;
    /// "agent.list", every entry with a pane, as the witness reads it.
    Result<std::vector<HerdrWitnessAgent>> agentListFull() const;
    /// "agent.list": the agents, and the panes whose entries name no session.
    struct Occupancy {
        std::vector<HerdrAgent> agents;
        std::map<std::string, HerdrUnjoinableOccupant> occupants;
    };
    Result<Occupancy> agentListWithOccupancy() const;
    Result<std::vector<HerdrWorkspace>> workspaceList() const;
    Result<std::vector<HerdrTab>> tabList() const;
    /// "agent.focus" of the pane.
    Result<void> focusPane(const std::string& paneID) const;
    /// "tab.rename"; a missing tab reports `paneNotFound` with the tab id.
    Result<void> renameTab(const std::string& tabID, const std::string& label) const;

    /// "ping", then (for a server new enough) "agent.list", on two connections.
    Result<HerdrRoster> roster() const;
    /// The first agent whose session reference is the id `sessionID`; none for an empty id.
    static std::optional<HerdrAgent> agent(const std::vector<HerdrAgent>& agents,
                                           const std::string& sessionID);

    static std::optional<HerdrAgent> decodeAgent(const JSONValue& entry);
    static std::optional<HerdrWitnessAgent> decodeWitnessAgent(const JSONValue& entry);
    static std::optional<HerdrWorkspace> decodeWorkspace(const JSONValue& entry);
    static std::optional<HerdrTab> decodeTab(const JSONValue& entry);
    /// What herdr's error object means; `paneID` is the pane (or tab) the request named.
    static JumpFailure failure(const JSONValue& errorBody, const std::string& paneID);

private:
    /// Sends one request and returns its "result" object, checked for `expecting` as its "type".
    Result<JSONValue> call(const std::string& method, JSONValue params, const char* expecting,
                           const std::string& paneID) const;

    std::shared_ptr<const HerdrTransport> transport_;
};

} // namespace vidav
