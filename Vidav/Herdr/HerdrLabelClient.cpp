#include "Vidav/Herdr/HerdrLabelClient.h"

#include "ZovirOrez/Herdr/HerdrClient.h"
#include "ZovirOrez/Herdr/HerdrSocketDiscovery.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"

namespace vidav {

namespace {

std::string failureText(const JumpFailure& failure) {
    if (const auto* unreachable = std::get_if<JumpFailure::MultiplexerUnreachable>(&failure.value))
        return unreachable->detail;
    if (const auto* missing = std::get_if<JumpFailure::PaneNotFound>(&failure.value))
        return "herdr pane not found " + missing->paneID;
    return "herdr";
}

template <typename T> std::expected<T, std::string> withText(std::expected<T, JumpFailure> result) {
    if (!result)
        return std::unexpected(failureText(result.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

class SocketLabelClient final : public HerdrLabelClient {
public:
    explicit SocketLabelClient(HerdrSocketTransport transport)
        : client_(std::make_shared<HerdrSocketTransport>(std::move(transport))) {}

    std::expected<std::vector<HerdrWorkspace>, Failure> workspaceList() override {
        return withText(client_.workspaceList());
    }
    std::expected<std::vector<HerdrTab>, Failure> tabList() override { return withText(client_.tabList()); }
    std::expected<void, Failure> renameTab(const std::string& tabID, const std::string& label) override {
        return withText(client_.renameTab(tabID, label));
    }

private:
    HerdrClient client_;
};

} // namespace

HerdrClientFactory socketHerdrClients() {
    return [](const std::string& socketPath, double timeoutSeconds) -> std::shared_ptr<HerdrLabelClient> {
        auto transport = HerdrSocketTransport::make(socketPath, timeoutSeconds);
        if (!transport)
            return nullptr;
        return std::make_shared<SocketLabelClient>(std::move(*transport));
    };
}

std::optional<std::string>
discoveredHerdrSocket(const std::vector<std::map<std::string, std::string>>& environments) {
    const EnvironmentVariables session = environments.empty() ? EnvironmentVariables{} : environments.front();
    const std::vector<EnvironmentVariables> peers(
        environments.empty() ? environments.end() : environments.begin() + 1, environments.end());
    return HerdrSocketDiscovery::resolve(session, peers, processEnvironment(), VidavHome::current().path);
}

} // namespace vidav
