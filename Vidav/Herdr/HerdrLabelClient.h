// The three requests the application state sends to herdr's socket for labels and renames, one connection
// each. Stand-in until the herdr client arrives: the factory that builds a client for a socket builds none,
// as when no transport can be made.
#pragma once

#include "ZovirOrez/Herdr/HerdrTab.h"
#include "ZovirOrez/Herdr/HerdrWorkspace.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {

class HerdrClient {
public:
    /// Why a request failed, as herdr or the transport said it.
    using Failure = std::string;

    virtual ~HerdrClient() = default;
    /// "workspace.list".
    virtual std::expected<std::vector<HerdrWorkspace>, Failure> workspaceList() = 0;
    /// "tab.list".
    virtual std::expected<std::vector<HerdrTab>, Failure> tabList() = 0;
    /// "tab.rename" with "tab_id" and "label".
    virtual std::expected<void, Failure> renameTab(const std::string& tabID, const std::string& label) = 0;
};

/// A client for the socket at `socketPath` whose requests give up after `timeoutSeconds`; null when no
/// transport can be built for that path. Called off the main thread.
using HerdrClientFactory =
    std::function<std::shared_ptr<HerdrClient>(const std::string& socketPath, double timeoutSeconds)>;

/// The stand-in factory: no transport, so every request counts as failed.
inline HerdrClientFactory noHerdrClients() {
    return [](const std::string&, double) -> std::shared_ptr<HerdrClient> { return nullptr; };
}

} // namespace vidav
