// The three requests the application state sends to herdr's socket for labels and renames, one connection
// each, behind a factory so that tests can script herdr's answers.
#pragma once

#include "ZovirOrez/Herdr/HerdrTab.h"
#include "ZovirOrez/Herdr/HerdrWorkspace.h"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class HerdrLabelClient {
public:
    /// Why a request failed, as herdr or the transport said it.
    using Failure = std::string;

    virtual ~HerdrLabelClient() = default;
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
    std::function<std::shared_ptr<HerdrLabelClient>(const std::string& socketPath, double timeoutSeconds)>;

/// Clients that speak to herdr's socket itself.
HerdrClientFactory socketHerdrClients();

/// The herdr socket that the first environment, then the others, then this process's own environment and the
/// home folder point to, when it is a socket of this user; any thread.
std::optional<std::string>
discoveredHerdrSocket(const std::vector<std::map<std::string, std::string>>& environments);

} // namespace vidav
