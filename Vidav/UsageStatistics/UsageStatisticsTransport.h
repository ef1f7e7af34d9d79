// How a usage record leaves the machine: the interface the service sends through, and the address it goes
// to.
#pragma once

#include "Vidav/Settings/WebhookURL.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class UsageStatisticsTransport {
public:
    /// The answer's HTTP status, or none when the request failed or timed out. Runs once, on any thread.
    using Completion = std::function<void(std::optional<int> status)>;

    virtual ~UsageStatisticsTransport() = default;
    /// Posts `body` as JSON; the handle abandons the request (the completion may still run, with none).
    virtual CancelHandle post(std::string body, Completion done) = 0;
};

namespace UsageStatisticsEndpoint {

/// The base address with "v1/ping" appended to its path: https only, plain http only to a loopback
/// address and only when `allowLoopbackHTTP` (a test's own server). None for anything else.
[[nodiscard]] std::optional<WebhookURL> resolve(std::string_view baseURL, bool allowLoopbackHTTP = false);

} // namespace UsageStatisticsEndpoint

} // namespace vidav
